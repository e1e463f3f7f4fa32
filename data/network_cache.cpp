// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/network_cache.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <span>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace kavento::data {

namespace {

constexpr std::string_view kMagic = "KAVENTO-CACHE\n";
// Raised whenever the layout of any payload changes; older files then read as not cached.
constexpr std::uint32_t kFormatVersion = 4;

// The files of a folder feed that decide its network.
constexpr std::array<const char*, 6> kFeedFiles = {"agency.txt",     "routes.txt", "trips.txt",
                                                   "stop_times.txt", "stops.txt",  "transfers.txt"};

std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// Eight bytes as a number, the first the lowest.
std::uint64_t littleEndian64(const char* at) {
    std::uint64_t v = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&v, at, 8);
    } else {
        for (int i = 7; i >= 0; --i) {
            v = (v << 8) | static_cast<unsigned char>(at[i]);
        }
    }
    return v;
}

// A bijective mix of 64 bits (MurmurHash3's finaliser).
std::uint64_t mix64(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDULL;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ULL;
    return x ^ (x >> 33);
}

// The payload's checksum: four lanes take eight bytes each in turn, and every step is one to one
// in a lane's state and in the bytes it takes, so any damage within one lane always changes the
// sum, and other damage fails to with odds of 2^-64. It runs at several bytes a cycle, where
// zlib's CRC-32 took a third of the time an opening of a large network's cache took.
std::uint64_t checksum(std::string_view bytes) {
    constexpr std::uint64_t kOdd = 0x9E3779B97F4A7C15ULL;
    std::uint64_t lanes[4] = {kOdd, kOdd * 3, kOdd * 5, kOdd * 7};
    const auto step = [&lanes](const char* block) {
        for (int i = 0; i < 4; ++i) {
            lanes[i] = std::rotl(lanes[i] ^ littleEndian64(block + 8 * i), 29) * kOdd;
        }
    };
    std::size_t at = 0;
    for (; at + 32 <= bytes.size(); at += 32) {
        step(bytes.data() + at);
    }
    // The last bytes, padded with zeros; the length tells them from bytes that are zeros.
    char last[32] = {};
    if (at < bytes.size()) {
        std::memcpy(last, bytes.data() + at, bytes.size() - at);
    }
    step(last);
    std::uint64_t sum = mix64(bytes.size());
    for (const std::uint64_t lane : lanes) {
        sum ^= mix64(lane);
    }
    return sum;
}

std::string statKey(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return "-";
    }
    return std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
}

bool makeFolders(const std::string& folder) {
    std::string path;
    for (std::size_t at = 0; at != std::string::npos;) {
        const std::size_t slash = folder.find('/', at + 1);
        path = folder.substr(0, slash);
        if (!path.empty() && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        at = slash;
    }
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class Writer {
public:
    void u8(std::uint8_t v) { out.push_back(static_cast<char>(v)); }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        }
    }
    void u64(std::uint64_t v) {
        u32(static_cast<std::uint32_t>(v));
        u32(static_cast<std::uint32_t>(v >> 32));
    }
    void f64(double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        u64(bits);
    }
    void bytes(std::string_view v) {
        u32(static_cast<std::uint32_t>(v.size()));
        out.append(v);
    }
    // An array of numbers, little-endian like the rest, written whole where the machine is.
    template <typename Number>
    void numbers(std::span<const Number> v) {
        if constexpr (std::endian::native == std::endian::little) {
            out.append(reinterpret_cast<const char*>(v.data()), v.size_bytes());
        } else {
            for (const Number n : v) {
                std::uint64_t bits = 0;
                std::memcpy(&bits, &n, sizeof n);
                for (std::size_t i = 0; i < sizeof n; ++i) {
                    out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
                }
            }
        }
    }
    std::string out;
};

// An array of numbers as Writer::numbers wrote them, read where it stands: each number is loaded
// when asked for, so that nothing is allocated, cleared and copied for arrays only looked through.
template <typename Number>
class Array {
public:
    Array() = default;
    explicit Array(std::string_view bytes)
        : bytes_(bytes) {}
    std::size_t size() const { return bytes_.size() / sizeof(Number); }
    Number operator[](std::size_t k) const {
        Number v;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&v, bytes_.data() + k * sizeof(Number), sizeof(Number));
        } else {
            std::uint64_t bits = 0;
            for (std::size_t i = 0; i < sizeof(Number); ++i) {
                bits |= static_cast<std::uint64_t>(
                            static_cast<unsigned char>(bytes_[k * sizeof(Number) + i]))
                        << (8 * i);
            }
            std::memcpy(&v, &bits, sizeof(Number));
        }
        return v;
    }
    Number back() const { return (*this)[size() - 1]; }
    // Whether no number is less than the one before it.
    bool ascending() const {
        for (std::size_t k = 1; k < size(); ++k) {
            if ((*this)[k] < (*this)[k - 1]) {
                return false;
            }
        }
        return true;
    }

private:
    std::string_view bytes_;
};

// Reads what Writer wrote; every read is checked against the bytes left, and a count is checked
// against what that many items would need before anything is allocated for them.
class Reader {
public:
    explicit Reader(std::string_view in)
        : in_(in) {}
    bool ok() const { return ok_; }
    bool atEnd() const { return in_.empty(); }

    std::uint8_t u8() { return take(1) ? static_cast<std::uint8_t>(last_[0]) : 0; }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    std::uint32_t u32() {
        if (!take(4)) {
            return 0;
        }
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= static_cast<std::uint32_t>(static_cast<unsigned char>(last_[i])) << (8 * i);
        }
        return v;
    }
    std::uint64_t u64() {
        const std::uint64_t low = u32();
        return low | (static_cast<std::uint64_t>(u32()) << 32);
    }
    double f64() {
        const std::uint64_t bits = u64();
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    std::string_view bytes() {
        const std::uint32_t n = u32();
        return take(n) ? last_ : std::string_view();
    }
    // `n` bytes as they stand.
    std::string_view raw(std::size_t n) { return take(n) ? last_ : std::string_view(); }
    // `n` UTF-16 units as numbers() wrote them, left as bytes: texts are cut from them later.
    bool units(std::string_view& v, std::size_t n) {
        if (n > in_.size() / 2 || !take(n * 2)) {
            ok_ = false;
            return false;
        }
        v = last_;
        return true;
    }
    // `n` numbers as numbers() wrote them; false when the bytes run out.
    template <typename Number>
    bool numbers(std::vector<Number>& v, std::size_t n) {
        if (n > in_.size() / sizeof(Number) || !take(n * sizeof(Number))) {
            ok_ = false;
            return false;
        }
        v.resize(n);
        if (n == 0) {
            return true; // an empty vector has no data() to copy to
        }
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(v.data(), last_.data(), n * sizeof(Number));
        } else {
            for (std::size_t k = 0; k < n; ++k) {
                std::uint64_t bits = 0;
                for (std::size_t i = 0; i < sizeof(Number); ++i) {
                    bits |= static_cast<std::uint64_t>(
                                static_cast<unsigned char>(last_[k * sizeof(Number) + i]))
                            << (8 * i);
                }
                std::memcpy(&v[k], &bits, sizeof(Number));
            }
        }
        return true;
    }
    // `n` numbers as numbers() wrote them, left where they stand.
    template <typename Number>
    bool array(Array<Number>& v, std::size_t n) {
        if (n > in_.size() / sizeof(Number) || !take(n * sizeof(Number))) {
            ok_ = false;
            return false;
        }
        v = Array<Number>(last_);
        return true;
    }
    // A count of items that take at least `each` bytes.
    std::uint32_t count(std::size_t each) {
        const std::uint32_t n = u32();
        if (n > in_.size() / each) {
            ok_ = false;
            return 0;
        }
        return n;
    }

private:
    bool take(std::size_t n) {
        if (!ok_ || n > in_.size()) {
            ok_ = false;
            return false;
        }
        last_ = in_.substr(0, n);
        in_.remove_prefix(n);
        return true;
    }
    std::string_view in_;
    std::string_view last_;
    bool ok_ = true;
};

// The units [begin, end) of a pool that Reader::units read.
std::u16string unitsText(std::string_view pool, std::size_t begin, std::size_t end) {
    std::u16string v(end - begin, u'\0');
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(v.data(), pool.data() + 2 * begin, 2 * v.size());
    } else {
        for (std::size_t i = 0; i < v.size(); ++i) {
            const std::size_t at = 2 * (begin + i);
            v[i] = static_cast<char16_t>(static_cast<unsigned char>(pool[at]) |
                                         (static_cast<unsigned char>(pool[at + 1]) << 8));
        }
    }
    return v;
}

} // namespace

std::string cacheFolder() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        return std::string(xdg) + "/kavento";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.cache/kavento";
    }
    return {};
}

std::string feedKey(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return {};
    }
    const std::string absolute(resolved);
    std::free(resolved);
    struct stat st {};
    if (::stat(absolute.c_str(), &st) != 0) {
        return {};
    }
    std::string key = absolute + "\n";
    if (S_ISDIR(st.st_mode)) {
        for (const char* file : kFeedFiles) {
            key += std::string(file) + "=" + statKey(absolute + "/" + file) + "\n";
        }
    } else {
        key += statKey(absolute) + "\n";
    }
    return key;
}

std::string cacheFilePath(const std::string& folder, std::string_view key, std::string_view kind) {
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(fnv1a(key)));
    return folder + "/" + name + "." + std::string(kind);
}

bool writeCacheFile(const std::string& path, std::string_view kind, std::string_view key,
                    std::string_view payload) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || !makeFolders(path.substr(0, slash))) {
        return false;
    }
    Writer head;
    head.out.append(kMagic);
    head.u32(kFormatVersion);
    head.bytes(kind);
    head.bytes(key);
    head.u64(payload.size());
    head.u64(checksum(payload));

    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return false;
    }
    bool ok = true;
    for (std::string_view part : {std::string_view(head.out), payload}) {
        while (ok && !part.empty()) {
            const ssize_t n = ::write(fd, part.data(), part.size());
            if (n < 0 && errno == EINTR) {
                continue;
            }
            ok = n > 0;
            if (ok) {
                part.remove_prefix(static_cast<std::size_t>(n));
            }
        }
    }
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::optional<CachePayload> readCachePayload(const std::string& path, std::string_view kind,
                                             std::string_view key) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    CachePayload file;
    std::size_t got = 0;
    struct stat st {};
    // No network of ours comes near a gigabyte; a larger file is not read at all. The buffer is
    // left uninitialised: only the bytes read are ever looked at.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < (1LL << 30)) {
        const auto size = static_cast<std::size_t>(st.st_size);
        file.bytes_.reset(new char[size]);
        while (got < size) {
            const ssize_t n = ::read(fd, file.bytes_.get() + got, size - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    const std::string_view bytes(file.bytes_.get(), got);
    if (bytes.size() < kMagic.size() || bytes.substr(0, kMagic.size()) != kMagic) {
        return std::nullopt;
    }
    Reader in(bytes.substr(kMagic.size()));
    const std::uint32_t version = in.u32();
    const std::string_view storedKind = in.bytes();
    const std::string_view storedKey = in.bytes();
    const std::uint64_t size = in.u64();
    const std::uint64_t sum = in.u64();
    if (!in.ok() || version != kFormatVersion || storedKind != kind || storedKey != key) {
        return std::nullopt;
    }
    const std::size_t headSize = kMagic.size() + 4 + 4 + kind.size() + 4 + key.size() + 8 + 8;
    if (bytes.size() < headSize || bytes.size() - headSize != size) {
        return std::nullopt;
    }
    // The payload is checked and used where it was read: a network's cache runs to megabytes.
    file.payload_ = bytes.substr(headSize);
    if (checksum(file.payload_) != sum) {
        return std::nullopt;
    }
    return file;
}

std::optional<std::string> readCacheFile(const std::string& path, std::string_view kind,
                                         std::string_view key) {
    const std::optional<CachePayload> file = readCachePayload(path, kind, key);
    if (!file) {
        return std::nullopt;
    }
    return std::string(file->bytes());
}

// The payload: the network's counts; every text (the title, each line's name and stop sequence,
// each stop name) as one pool of UTF-16 with a table of where each ends; per line the number of
// its places; the distinct stop_ids as one pool of bytes with their ends; the places' latitudes,
// longitudes and stop_ids (by number); the transfer links (by number). The changes on foot are
// found again from these when a walk is asked for: that costs less than reading them. Each part
// is an array read with one copy, and the texts are cut from the pool, so that opening a large
// network's cache costs little more than reading its bytes.
std::string encodeNetwork(const Network& network) {
    Writer w;
    const auto lines = static_cast<std::size_t>(network.lineCount());
    w.u32(static_cast<std::uint32_t>(network.emptyEntries));
    w.u32(static_cast<std::uint32_t>(lines));
    w.u32(static_cast<std::uint32_t>(network.stationCount()));
    std::vector<std::uint32_t> textEnds;
    textEnds.reserve(1 + 2 * lines + network.stationlist.size());
    std::u16string pool;
    const auto addText = [&](std::u16string_view text) {
        pool.append(text);
        textEnds.push_back(static_cast<std::uint32_t>(pool.size()));
    };
    addText(network.title);
    for (std::size_t i = 1; i <= lines; ++i) {
        addText(network.linename[i]);
        addText(network.linestops[i]);
    }
    for (const std::u16string& name : network.stationlist) {
        addText(name);
    }
    w.u32(static_cast<std::uint32_t>(pool.size()));
    w.numbers(std::span<const std::uint32_t>(textEnds));
    w.numbers(std::span<const char16_t>(pool));

    // The stop_ids, each once, numbered as they first come.
    std::unordered_map<std::string_view, std::uint32_t> idNumbers;
    std::vector<std::uint32_t> idEnds;
    std::string idPool;
    const auto idNumber = [&](std::string_view id) {
        const auto [it, added] =
            idNumbers.try_emplace(id, static_cast<std::uint32_t>(idNumbers.size()));
        if (added) {
            idPool.append(id);
            idEnds.push_back(static_cast<std::uint32_t>(idPool.size()));
        }
        return it->second;
    };
    std::vector<std::uint32_t> placeCounts;
    std::vector<double> latitudes;
    std::vector<double> longitudes;
    std::vector<std::uint32_t> placeIds;
    for (std::size_t i = 1; i <= lines; ++i) {
        placeCounts.push_back(static_cast<std::uint32_t>(network.places[i].size()));
        for (const StopPlace& place : network.places[i]) {
            latitudes.push_back(place.latitude);
            longitudes.push_back(place.longitude);
            placeIds.push_back(idNumber(place.stopId));
        }
    }
    std::vector<std::uint32_t> linkIds;
    for (const auto& [from, to] : network.transferLinks) {
        linkIds.push_back(idNumber(from));
        linkIds.push_back(idNumber(to));
    }
    w.numbers(std::span<const std::uint32_t>(placeCounts));
    w.u32(static_cast<std::uint32_t>(idEnds.size()));
    w.u32(static_cast<std::uint32_t>(idPool.size()));
    w.numbers(std::span<const std::uint32_t>(idEnds));
    w.out.append(idPool);
    w.numbers(std::span<const double>(latitudes));
    w.numbers(std::span<const double>(longitudes));
    w.numbers(std::span<const std::uint32_t>(placeIds));
    w.u32(static_cast<std::uint32_t>(network.transferLinks.size()));
    w.numbers(std::span<const std::uint32_t>(linkIds));

    return std::move(w.out);
}

std::optional<Network> decodeNetwork(std::string_view bytes) {
    Reader in(bytes);
    Network network;
    const std::uint32_t emptyEntries = in.u32();
    const std::uint32_t lines = in.u32();
    const std::uint32_t stations = in.u32();
    const std::uint32_t poolUnits = in.u32();
    if (!in.ok() || emptyEntries > 3 || lines == 0) {
        return std::nullopt;
    }
    network.emptyEntries = static_cast<int>(emptyEntries);
    // Each text's end in the pool: they never go back and the last is the pool's end.
    Array<std::uint32_t> textEnds;
    std::string_view pool;
    if (!in.array(textEnds, 1 + 2 * std::size_t{lines} + stations) || !in.units(pool, poolUnits) ||
        textEnds.back() != poolUnits || !textEnds.ascending()) {
        return std::nullopt;
    }
    std::size_t nextText = 0;
    const auto text = [&] {
        const std::uint32_t begin = nextText == 0 ? 0 : textEnds[nextText - 1];
        return unitsText(pool, begin, textEnds[nextText++]);
    };
    network.title = text();
    network.linename.reserve(std::size_t{lines} + 1);
    network.linestops.reserve(std::size_t{lines} + 1);
    network.places.reserve(std::size_t{lines} + 1);
    for (std::uint32_t i = 0; i < lines; ++i) {
        std::u16string name = text();
        network.addLine(std::move(name), text());
    }
    network.stationlist.reserve(stations);
    for (std::uint32_t k = 0; k < stations; ++k) {
        network.stationlist.push_back(text());
    }

    // A line's places are one per stop, or none at all; every stop_id's number names one.
    Array<std::uint32_t> placeCounts;
    if (!in.array(placeCounts, lines)) {
        return std::nullopt;
    }
    std::size_t placed = 0;
    for (std::uint32_t i = 0; i < lines; ++i) {
        const std::uint32_t count = placeCounts[i];
        if (count != 0 &&
            count != static_cast<std::uint32_t>(stopCount(network.linestops[i + 1]))) {
            return std::nullopt;
        }
        placed += count;
    }
    const std::uint32_t ids = in.u32();
    const std::uint32_t idBytes = in.u32();
    Array<std::uint32_t> idEnds;
    Array<double> latitudes;
    Array<double> longitudes;
    Array<std::uint32_t> placeIds;
    if (!in.array(idEnds, ids) || !idEnds.ascending() ||
        (ids == 0 ? idBytes != 0 : idEnds.back() != idBytes)) {
        return std::nullopt;
    }
    const std::string_view idPool = in.raw(idBytes);
    if (!in.array(latitudes, placed) || !in.array(longitudes, placed) ||
        !in.array(placeIds, placed)) {
        return std::nullopt;
    }
    const auto idOf = [&](std::uint32_t number) {
        const std::uint32_t begin = number == 0 ? 0 : idEnds[number - 1];
        return idPool.substr(begin, idEnds[number] - begin);
    };
    std::size_t at = 0;
    for (std::uint32_t i = 1; i <= lines; ++i) {
        std::vector<StopPlace>& places = network.places[i];
        places.reserve(placeCounts[i - 1]);
        for (const std::size_t end = at + placeCounts[i - 1]; at < end; ++at) {
            const double latitude = latitudes[at];
            const double longitude = longitudes[at];
            const bool unknown = std::isnan(latitude) && std::isnan(longitude);
            if ((!unknown && !(std::abs(latitude) <= 90 && std::abs(longitude) <= 180)) ||
                placeIds[at] >= ids) {
                return std::nullopt;
            }
            // Made in place: a StopPlace moved in would copy its stop_id a second time.
            StopPlace& place = places.emplace_back();
            place.latitude = latitude;
            place.longitude = longitude;
            place.stopId.assign(idOf(placeIds[at]));
        }
    }

    const std::uint32_t links = in.count(8);
    Array<std::uint32_t> linkIds;
    if (!in.array(linkIds, 2 * std::size_t{links})) {
        return std::nullopt;
    }
    network.transferLinks.reserve(links);
    for (std::uint32_t k = 0; k < links; ++k) {
        if (linkIds[2 * k] >= ids || linkIds[2 * k + 1] >= ids) {
            return std::nullopt;
        }
        network.transferLinks.emplace_back(idOf(linkIds[2 * k]), idOf(linkIds[2 * k + 1]));
    }
    if (!in.ok() || !in.atEnd()) {
        return std::nullopt;
    }
    return network;
}

} // namespace kavento::data
