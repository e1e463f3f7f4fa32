// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds on disk, as a folder and as a zip archive, and the cache of their networks: a second load
// comes from the cache; a changed, damaged or stale cache entry is never trusted; a failed or
// cancelled load leaves nothing behind.

#include "data/feed_loader.h"
#include "data/network_cache.h"
#include "tests/data/feed_files.h"
#include "tests/support/scratch_folder.h"

#include <zip.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace kavento::data {
namespace {

namespace fs = std::filesystem;

// Truncating first matters: a damaged entry shorter than the good one must replace it whole, not
// leave its old tail behind.
void writeFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Parent folders are created first; writing over an existing feed folder replaces files of the
// same names and leaves other files in place.
void writeFolder(const fs::path& folder, const test::FeedFiles& files) {
    fs::create_directories(folder);
    for (const auto& [name, bytes] : files) {
        writeFile(folder / name, bytes);
    }
}

// The files under `inside` (empty: at the top) of a new zip archive.
void writeZip(const fs::path& path, const test::FeedFiles& files, const std::string& inside) {
    int error = 0;
    // ZIP_TRUNCATE replaces any archive already at the path. ASSERT failures here return from this
    // helper only, so the calling test carries on after them.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, bytes] : files) {
        // With freep 0 the buffer is neither copied nor freed by libzip, which reads it at
        // zip_close, so `files` must outlive that call, as the caller's argument does.
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        ASSERT_GE(zip_file_add(archive, (inside + name).c_str(), source, ZIP_FL_OVERWRITE), 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

// Members are initialised in declaration order, so scratch exists before feed and cache are built
// from its path.
class FeedCacheTest : public ::testing::Test {
protected:
    kavento::test::ScratchFolder scratch{"kavento-feed"};
    fs::path feed = scratch.path() / "feed";
    std::string cache = (scratch.path() / "cache" / "kavento").string();

    // Lists the entries directly in the cache folder, giving an empty list when the folder has not
    // been created; the tests use that to check that nothing was cached.
    std::vector<fs::path> cacheFiles() const {
        std::vector<fs::path> out;
        if (fs::exists(cache)) {
            for (const auto& entry : fs::directory_iterator(cache)) {
                out.push_back(entry.path());
            }
        }
        return out;
    }
};

TEST_F(FeedCacheTest, FolderAndZipGiveTheSameNetworkAndTheSecondLoadIsCached) {
    writeFolder(feed, test::smallFeed());
    const fs::path zipped = scratch.path() / "feed.zip";
    writeZip(zipped, test::smallFeed(), "");
    const fs::path nested = scratch.path() / "nested.zip";
    writeZip(nested, test::smallFeed(), "gtfs/");

    // The message after << is only evaluated when the assertion fails, so error is dereferenced
    // only when there is no network.
    const FeedLoad fromFolder = loadFeed(feed.string(), cache);
    ASSERT_TRUE(fromFolder.network) << fromFolder.error->text();
    EXPECT_FALSE(fromFolder.fromCache);
    // A zip with files at its top and one with them under "gtfs/" must both encode to the same
    // bytes as the folder.
    for (const fs::path& path : {zipped, nested}) {
        const FeedLoad fromZip = loadFeed(path.string(), cache);
        ASSERT_TRUE(fromZip.network) << path;
        EXPECT_EQ(encodeNetwork(*fromZip.network), encodeNetwork(*fromFolder.network)) << path;
    }
    // Three loads from three paths leave three entries, one per source, although the feeds are the
    // same.
    EXPECT_EQ(cacheFiles().size(), 3u);

    const FeedLoad again = loadFeed(feed.string(), cache);
    ASSERT_TRUE(again.network);
    EXPECT_TRUE(again.fromCache);
    EXPECT_EQ(encodeNetwork(*again.network), encodeNetwork(*fromFolder.network));
    EXPECT_EQ(again.network->places[1][0].stopId, "N");
}

TEST_F(FeedCacheTest, AChangedFeedIsImportedAgain) {
    writeFolder(feed, test::smallFeed());
    ASSERT_TRUE(loadFeed(feed.string(), cache).network);
    // One route with one trip and one stop is added, each row in its file's own line ending;
    // smallFeed gives 6 lines, so the new import has 7.
    test::FeedFiles changed = test::smallFeed();
    changed["routes.txt"] += "Extra,R6,3,\n";
    changed["trips.txt"] += "R6,T8,0\r\n";
    changed["stop_times.txt"] += "T8,,L,1\n";
    writeFolder(feed, changed);
    const FeedLoad load = loadFeed(feed.string(), cache);
    ASSERT_TRUE(load.network);
    EXPECT_FALSE(load.fromCache);
    EXPECT_EQ(load.network->lineCount(), 7);
    // The load right after the re-import is served from the entry that the re-import wrote.
    EXPECT_TRUE(loadFeed(feed.string(), cache).fromCache);
}

// There is one entry; each damage is written over it, and the load must rebuild the network from
// the feed and write back the exact bytes of the first load.
TEST_F(FeedCacheTest, DamagedEntriesAreIgnoredAndWrittenAgain) {
    writeFolder(feed, test::smallFeed());
    const FeedLoad first = loadFeed(feed.string(), cache);
    ASSERT_EQ(cacheFiles().size(), 1u);
    const fs::path entry = cacheFiles()[0];
    const std::string good = readFile(entry);
    const std::string expected = encodeNetwork(*first.network);

    std::string flipped = good;
    // Flips one bit of a byte five from the end of the entry.
    flipped[flipped.size() - 5] ^= 0x20;
    std::string otherVersion = good;
    // Flips the lowest bit of the byte right after the 14-byte "KAVENTO-CACHE\n" line, the byte
    // the name otherVersion refers to.
    otherVersion[std::string_view("KAVENTO-CACHE\n").size()] ^= 0x01;
    // The cut entry and the one with a byte added check that the stated length must match the
    // file; the empty file and "garbage" check the head itself.
    const std::string damages[] = {"",         "garbage", good.substr(0, good.size() - 1),
                                   good + "x", flipped,   otherVersion};
    for (const std::string& damaged : damages) {
        writeFile(entry, damaged);
        const FeedLoad load = loadFeed(feed.string(), cache);
        ASSERT_TRUE(load.network);
        // The size identifies which damage failed, since the bytes themselves may not print.
        EXPECT_FALSE(load.fromCache) << damaged.size();
        EXPECT_EQ(encodeNetwork(*load.network), expected);
        EXPECT_EQ(readFile(entry), good) << "the entry is written again";
    }
}

TEST_F(FeedCacheTest, FailedAndCancelledLoadsCacheNothing) {
    test::FeedFiles bad = test::smallFeed();
    bad["stop_times.txt"] += "T9,,N,1\n";
    writeFolder(feed, bad);
    const FeedLoad failed = loadFeed(feed.string(), cache);
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->text(), "stop_times.txt, line 22: unknown trip_id \"T9\"");
    EXPECT_TRUE(cacheFiles().empty());

    // A valid feed is written back, so that the cancellation is not mistaken for the failure
    // above.
    writeFolder(feed, test::smallFeed());
    const FeedLoad cancelled =
        loadFeed(feed.string(), cache, [](const ImportProgress&) { return false; });
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_FALSE(cancelled.network);
    EXPECT_TRUE(cacheFiles().empty());

    const FeedLoad missing = loadFeed((scratch.path() / "nothing.zip").string(), cache);
    ASSERT_TRUE(missing.error);
    EXPECT_NE(missing.error->text().find("No such file"), std::string::npos);
    // A plain text file named like a zip is neither a folder nor an archive, so the load fails
    // before any import.
    writeFile(scratch.path() / "notazip.zip", "plain text");
    const FeedLoad notZip = loadFeed((scratch.path() / "notazip.zip").string(), cache);
    ASSERT_TRUE(notZip.error);
    EXPECT_NE(notZip.error->text().find("neither a folder nor a readable zip"), std::string::npos);
    EXPECT_TRUE(cacheFiles().empty());
}

// The 75-byte payload is written, read back, then every one of its bits is flipped in turn, 600
// damaged files in all, and each must be refused.
TEST_F(FeedCacheTest, EveryChangedBitOfAPayloadIsNoticed) {
    // Long enough for the checksum's whole blocks and a last part block.
    std::string payload;
    for (int k = 0; k < 75; ++k) {
        // Byte k is k*7 taken mod 256, e.g. k = 37 gives 259, stored as 3; since 7 and 256 share
        // no factor, all 75 bytes differ.
        payload.push_back(static_cast<char>(k * 7));
    }
    const std::string path = cacheFilePath(cache, "key", "test");
    ASSERT_TRUE(writeCacheFile(path, "test", "key", payload));
    const std::string good = readFile(path);
    ASSERT_EQ(readCacheFile(path, "test", "key"), payload);
    // head is the number of bytes before the payload, which the loop leaves alone.
    const std::size_t head = good.size() - payload.size();
    for (std::size_t at = head; at < good.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            std::string damaged = good;
            damaged[at] = static_cast<char>(damaged[at] ^ (1 << bit));
            writeFile(path, damaged);
            ASSERT_FALSE(readCacheFile(path, "test", "key")) << at << " " << bit;
        }
    }
    // A payload of zeros one zero longer, its size in the head mended to match, still differs.
    ASSERT_TRUE(writeCacheFile(path, "test", "key", std::string(40, '\0')));
    // One zero byte is appended after the 40 zeros, so the payload read is now 41 bytes long.
    std::string longer = readFile(path) + '\0';
    // The head ends in the payload's size (8 bytes) and checksum (8 bytes).
    const std::size_t sizeAt = longer.size() - 41 - 16;
    // The field's first byte reading 40 shows the size is stored low byte first.
    ASSERT_EQ(longer[sizeAt], 40);
    // With the size mended to 41, the head and the length agree, so only the checksum can tell 41
    // zeros from 40; it must depend on the length.
    longer[sizeAt] = 41;
    writeFile(path, longer);
    EXPECT_FALSE(readCacheFile(path, "test", "key"));
}

// Two lines; the first line's first stop has a place, its second none.
Network twoLineNetwork() {
    Network network;
    network.title = u"Test";
    StopPlace place;
    place.latitude = 1;
    place.longitude = 2;
    place.stopId = "S";
    // The line's text has two stops, each ending in ">", matching the two places given; the second
    // line gets no places here.
    network.addLine(u"1", u"甲>乙>", {place, StopPlace()});
    network.addLine(u"2", u"乙>");
    // The station list is set by hand, since addLine is not relied on to fill it.
    network.stationlist = {u"甲", u"乙"};
    return network;
}

// A proper prefix must always be refused; a random overwrite may decode, but then it must still
// hold two lines.
TEST(NetworkCodingTest, AnyDamageToThePayloadIsRefusedWithoutHarm) {
    const Network network = twoLineNetwork();
    const std::string good = encodeNetwork(network);
    ASSERT_TRUE(decodeNetwork(good));
    // Every cut, and random bytes written over it, either decode to some network or are refused;
    // none may crash or allocate past the bytes there are.
    for (std::size_t n = 0; n < good.size(); ++n) {
        // n stops short of the full size, so only true prefixes are tried; the whole payload was
        // checked above.
        EXPECT_FALSE(decodeNetwork(std::string_view(good).substr(0, n))) << n;
    }
    // A fixed seed makes the 2000 rounds the same on every run, so a failure can be replayed.
    std::mt19937 random(3);
    for (int round = 0; round < 2000; ++round) {
        std::string damaged = good;
        // The low byte of random() is written at a random position; it may equal the byte already
        // there, and then the payload decodes unchanged.
        damaged[random() % damaged.size()] = static_cast<char>(random());
        if (const auto decoded = decodeNetwork(damaged)) {
            EXPECT_EQ(decoded->lineCount(), 2);
        }
    }
}

// The payload's parts are arrays found by counts and offsets; each one that points outside its
// part, or goes back, is refused.
TEST(NetworkCodingTest, EveryCountAndOffsetIsCheckedAgainstItsPart) {
    Network network = twoLineNetwork();
    network.transferLinks = {{"S", "T"}};
    const std::string good = encodeNetwork(network);
    const std::optional<Network> decoded = decodeNetwork(good);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(encodeNetwork(*decoded), good);
    EXPECT_EQ(decoded->transferLinks, network.transferLinks);
    EXPECT_EQ(decoded->places[1][0].stopId, "S");

    // Four counts; the ends of the seven texts and their 14 units; two lines' place counts; the
    // stop_ids "S", "" and "T" (two counts, three ends, two bytes); two latitudes, two longitudes
    // and two stop_id numbers; the link count and the link's two numbers.
    constexpr std::size_t kTextEnds = 16;
    // The seven texts are "Test", "1", "2", the two stop sequences and the two station names: 4 +
    // 1 + 1 + 4 + 2 + 1 + 1 = 14 units. The offsets come to 16, 44, 72, 80, 88, 134 and 146.
    constexpr std::size_t kPool = kTextEnds + 7 * 4;
    constexpr std::size_t kPlaceCounts = kPool + 14 * 2;
    constexpr std::size_t kIdCount = kPlaceCounts + 2 * 4;
    constexpr std::size_t kIdEnds = kIdCount + 8;
    constexpr std::size_t kPlaceIds = kIdEnds + 3 * 4 + 2 + 2 * 16;
    constexpr std::size_t kLinkIds = kPlaceIds + 2 * 4 + 4;
    // Reads four bytes least significant first, the order the patch loop below writes them in.
    const auto u32At = [&good](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) {
            v = (v << 8) | static_cast<unsigned char>(good[at + static_cast<std::size_t>(i)]);
        }
        return v;
    };
    // These checks pin the layout: if the encoding changes, they fail instead of the damage table
    // quietly patching the wrong bytes.
    ASSERT_EQ(u32At(kPool - 4), 14u);
    ASSERT_EQ(u32At(kIdCount), 3u);
    ASSERT_EQ(u32At(kLinkIds + 4), 2u);

    struct Damage {
        const char* what;
        std::size_t at;
        std::uint32_t value;
    };
    const Damage damages[] = {
        {"more lines than the bytes could hold", 4, 0x7FFFFFFF},
        {"a pool longer than the bytes", 12, 1000000},
        {"a text ending before the one ahead of it", kTextEnds + 4, 3},
        {"the last text ending past the pool", kPool - 4, 15},
        {"the last text ending short of the pool", kPool - 4, 13},
        {"places that are not one per stop", kPlaceCounts + 4, 1},
        {"more stop_ids than there are", kIdCount, 4},
        {"a stop_id ending before the one ahead of it", kIdEnds + 4, 0},
        {"the last stop_id ending past its pool", kIdEnds + 8, 3},
        {"a place's stop_id past the last", kPlaceIds + 4, 3},
        {"a link's stop_id past the last", kLinkIds + 4, 3},
        {"more links than the bytes could hold", kLinkIds - 4, 1000},
    };
    // Each damage patches a fresh copy of the payload, so only one value is wrong at a time.
    for (const Damage& damage : damages) {
        std::string patched = good;
        for (std::size_t i = 0; i < 4; ++i) {
            // The value is written low byte first, the order u32At reads.
            patched[damage.at + i] = static_cast<char>((damage.value >> (8 * i)) & 0xFF);
        }
        EXPECT_FALSE(decodeNetwork(patched)) << damage.what;
    }
}

// The variable's old value is saved and put back, or the variable removed, at the end; EXPECT
// failures do not return, so the restore always runs.
TEST(CacheFolderTest, FollowsXdgCacheHome) {
    const char* saved = std::getenv("XDG_CACHE_HOME");
    const std::string before = saved ? saved : "";
    ::setenv("XDG_CACHE_HOME", "/somewhere/cache", 1);
    EXPECT_EQ(cacheFolder(), "/somewhere/cache/kavento");
    // A relative value is not a cache folder: the default one is used.
    ::setenv("XDG_CACHE_HOME", "relative", 1);
    // The default is $HOME/.cache/kavento.
    EXPECT_EQ(cacheFolder(), std::string(std::getenv("HOME")) + "/.cache/kavento");
    if (saved) {
        ::setenv("XDG_CACHE_HOME", before.c_str(), 1);
    } else {
        ::unsetenv("XDG_CACHE_HOME");
    }
}

} // namespace
} // namespace kavento::data
