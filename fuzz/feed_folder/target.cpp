// SPDX-License-Identifier: GPL-3.0-or-later
// A feed folder opened as the programs open it, with its network cache. The input holds the
// feed's files as for gtfs_import (stops.txt, routes.txt, trips.txt, stop_times.txt, agency.txt,
// transfers.txt, each ended by a NUL); what follows the last NUL damages the cache file once it
// has been written: its first byte picks how (0: the next bytes are pairs of a position and a
// byte to flip there, 1: the file is cut where the next two bytes say, 2: the next bytes are the
// whole file).
//
// The folder reads as the same feed held in memory; a good feed's second load comes from the
// cache; a damaged cache never costs the network or fails the load: it is rebuilt, and the load
// after that comes from the cache again.

#include "data/feed_loader.h"
#include "data/feed_source.h"
#include "data/gtfs_import.h"
#include "data/network_cache.h"
#include "fuzz/fuzz_text.h"
#include "fuzz/network_equal.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace kavento::data;

// One folder for the whole run, removed when the process ends (kept apart from the statics that
// are destroyed before the exit handlers run).
const fs::path& workFolder() {
    static const fs::path* const folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") +
                              "/kavento-fuzz-feed-XXXXXX";
        FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
        const auto* made = new fs::path(pattern);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(workFolder(), ignored);
        });
        return made;
    }();
    return *folder;
}

void writeFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    FUZZ_CHECK(out.good());
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string damaged(std::string cache, std::string_view how) {
    if (how.empty()) {
        return cache;
    }
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(how[i]); };
    switch (byte(0) % 3) {
    case 0:
        for (std::size_t i = 1; i + 2 < how.size() && !cache.empty(); i += 3) {
            cache[(byte(i) | (byte(i + 1) << 8)) % cache.size()] ^= static_cast<char>(how[i + 2]);
        }
        return cache;
    case 1:
        if (how.size() >= 3) {
            cache.resize((byte(1) | (byte(2) << 8)) % (cache.size() + 1));
        }
        return cache;
    default:
        return std::string(how.substr(1));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::map<std::string, std::string, std::less<>> files = kavento::fuzz::feedFiles(input);

    const fs::path feed = workFolder() / "feed";
    const fs::path cache = workFolder() / "cache";
    std::error_code ignored;
    fs::remove_all(feed, ignored);
    fs::remove_all(cache, ignored);
    fs::create_directory(feed);
    for (const auto& [name, bytes] : files) {
        writeFile(feed / name, bytes);
    }

    MemoryFeed memory(files);
    const ImportResult expected = importGtfs(memory);
    const FeedLoad first = loadFeed(feed.string(), cache.string());
    FUZZ_CHECK(!first.fromCache && !first.cancelled && !expected.cancelled);
    FUZZ_CHECK(first.network.has_value() == expected.network.has_value() &&
               first.error.has_value() == expected.error.has_value());
    if (first.error) {
        FUZZ_CHECK(first.error->text() == expected.error->text());
    } else {
        FUZZ_CHECK(kavento::fuzz::sameNetwork(*first.network, *expected.network));
    }

    const std::string cacheFile = cacheFilePath(cache.string(), first.key, "network");
    if (first.network) {
        const FeedLoad second = loadFeed(feed.string(), cache.string());
        FUZZ_CHECK(second.fromCache && second.network &&
                   kavento::fuzz::sameNetwork(*second.network, *first.network));
    } else {
        // Nothing is cached from a feed that cannot be read.
        FUZZ_CHECK(!fs::exists(cacheFile));
    }

    fs::create_directories(cache, ignored);
    writeFile(cacheFile, damaged(first.network ? readFile(cacheFile) : std::string(), input));
    const FeedLoad third = loadFeed(feed.string(), cache.string());
    FUZZ_CHECK(third.network.has_value() == first.network.has_value() &&
               third.error.has_value() == first.error.has_value());
    if (first.error) {
        FUZZ_CHECK(!third.fromCache && third.error->text() == first.error->text());
        return 0;
    }
    if (!third.fromCache) {
        FUZZ_CHECK(kavento::fuzz::sameNetwork(*third.network, *first.network));
        const FeedLoad fourth = loadFeed(feed.string(), cache.string());
        FUZZ_CHECK(fourth.fromCache && fourth.network &&
                   kavento::fuzz::sameNetwork(*fourth.network, *first.network));
    }
    return 0;
}
