// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/feedgen/synthetic_feed.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

namespace kavento::feedgen {

namespace {

// Place-name syllables and kinds of place; a name is two syllables and a kind, so that single
// characters are as common in the stop list as in a real city's.
constexpr std::array<std::string_view, 64> kSyllables = {
    "东", "西", "南", "北", "江", "河", "湖", "山", "石", "林", "桥", "沙", "花", "园", "新", "旧",
    "龙", "凤", "金", "银", "白", "云", "青", "黄", "大", "小", "上", "下", "中", "天", "海", "平",
    "安", "和", "兴", "华", "光", "明", "长", "永", "宝", "福", "泰", "康", "德", "文", "民", "乐",
    "春", "秋", "松", "竹", "梅", "兰", "水", "田", "塘", "岗", "岭", "坑", "湾", "洲", "头", "尾"};
constexpr std::array<std::string_view, 8> kKinds = {"路",   "站",   "村",   "街",
                                                    "医院", "广场", "新村", "大道"};

// A small, fixed generator (splitmix64), so that the feed is the same on every machine.
class Random {
public:
    explicit Random(std::uint64_t seed)
        : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }

private:
    std::uint64_t state_;
};

// The syllables come from the two lowest base-64 digits of i and the kind from the next: i = 65
// gives syllables 1 and 1 with kind 0, and each i below 64 * 64 * 8 gets its own triple.
std::string stopName(int i) {
    const int a = i % 64;
    const int b = (i / 64) % 64;
    const int kind = (i / 4096) % static_cast<int>(kKinds.size());
    std::string name =
        std::string(kSyllables[a]) + std::string(kSyllables[b]) + std::string(kKinds[kind]);
    // Past 64 * 64 * 8 names a number keeps them apart.
    if (i >= 64 * 64 * static_cast<int>(kKinds.size())) {
        name += std::to_string(i / (64 * 64 * static_cast<int>(kKinds.size())));
    }
    return name;
}

// Buffers a file's rows and hands them on in large pieces.
class FileOut {
public:
    // Keeps a reference to write, so the writer must outlive this object; the destructor hands on
    // whatever is still buffered.
    FileOut(const FeedWriter& write, std::string_view file)
        : write_(write)
        , file_(file) {}
    ~FileOut() { flush(); }
    FileOut& operator<<(std::string_view text) {
        buffer_.append(text);
        // Hands the buffer on once it passes 1 MiB, so a file reaches the writer as several pieces
        // appended in order.
        if (buffer_.size() > (1u << 20)) {
            flush();
        }
        return *this;
    }
    FileOut& operator<<(std::int64_t number) {
        return *this << std::string_view(std::to_string(number));
    }

private:
    void flush() {
        if (!buffer_.empty()) {
            write_(file_, buffer_);
            buffer_.clear();
        }
    }
    const FeedWriter& write_;
    std::string file_;
    std::string buffer_;
};

// Hours are not wrapped at 24: 90000 s gives 25:00:00, which is how GTFS writes service past
// midnight.
std::string clock(int seconds) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return text;
}

} // namespace

// Each of the first three files is written in its own scope, so its last piece is flushed before
// the next file begins; trips and stop_times are written together, so their pieces reach the
// writer interleaved.
void writeSyntheticFeed(const FeedSize& size, const FeedWriter& write) {
    Random random(size.seed);
    const int stops = std::max(size.stopNames, 4);
    // Stops on a jittered grid over a city of 40 x 30 km around 23.1 N, 113.3 E.
    const int columns = std::max(2, static_cast<int>(std::sqrt(stops * 4.0 / 3.0)));
    // Rounds up, so the last row can be partial: 10 stops give 3 columns and 4 rows, with only
    // stop 9 in the last row.
    const int rows = (stops + columns - 1) / columns;
    {
        FileOut out(write, "agency.txt");
        out << "agency_id,agency_name,agency_url,agency_timezone\n"
               "K,Kavento Synthetic Transit,https://example.invalid/,Asia/Shanghai\n";
    }
    {
        FileOut out(write, "stops.txt");
        out << "stop_id,stop_code,stop_name,stop_lat,stop_lon,location_type\n";
        for (int i = 0; i < stops; ++i) {
            const double x = (i % columns + 0.8 * (random.unit() - 0.5)) * 40.0 / columns;
            const double y = (i / columns + 0.8 * (random.unit() - 0.5)) * 30.0 / rows;
            char place[64];
            std::snprintf(place, sizeof place, "%.6f,%.6f", 23.0 + y / 111.32,
                          113.1 + x / (111.32 * 0.92));
            out << "S" << static_cast<std::int64_t>(i) << ","
                << static_cast<std::int64_t>(10000 + i) << "," << stopName(i) << "," << place
                << ",0\n";
        }
    }

    // Each route wanders from a random stop to grid neighbours, mostly onward.
    std::vector<std::vector<int>> paths(static_cast<std::size_t>(size.routes));
    std::int64_t pathStops = 0;
    for (std::vector<int>& path : paths) {
        // Walks 20 to 60 steps; since repeated stops are dropped, the path can hold fewer stops
        // than steps, but always holds at least one.
        const int length = 20 + random.below(41);
        int cx = random.below(columns);
        int cy = random.below(rows);
        int dx = random.below(3) - 1;
        // When dx is 0, dy is forced to -1 or 1, so the heading is never (0, 0).
        int dy = dx == 0 ? (random.below(2) * 2 - 1) : random.below(3) - 1;
        for (int k = 0; k < length; ++k) {
            // Cells of a partial last row that lie past the final stop fall back to stops - 1:
            // with 10 stops and 3 columns, cell (2, 3) gives 11, which becomes 9.
            const int stop = std::min(cy * columns + cx, stops - 1);
            if (std::find(path.begin(), path.end(), stop) == path.end()) {
                path.push_back(stop);
            }
            if (random.below(5) == 0) {
                dx = random.below(3) - 1;
                dy = dx == 0 ? (random.below(2) * 2 - 1) : random.below(3) - 1;
            }
            cx = std::clamp(cx + dx, 0, columns - 1);
            cy = std::clamp(cy + dy, 0, rows - 1);
            // At an edge the matching component reverses, so the next step heads back inward; a
            // walk along row 0 with dy = 0 keeps going along that row.
            if (cx == 0 || cx == columns - 1) {
                dx = -dx;
            }
            if (cy == 0 || cy == rows - 1) {
                dy = -dy;
            }
        }
        pathStops += static_cast<std::int64_t>(path.size());
    }
    {
        FileOut out(write, "routes.txt");
        out << "route_id,agency_id,route_short_name,route_long_name,route_type\n";
        for (int r = 0; r < size.routes; ++r) {
            const auto& path = paths[static_cast<std::size_t>(r)];
            out << "R" << static_cast<std::int64_t>(r) << ",K," << static_cast<std::int64_t>(r + 1)
                << ",\"" << stopName(path.front()) << " - " << stopName(path.back()) << "\",3\n";
        }
    }
    // Trips per line so that the rows come to the size asked for; every fourth trip turns short.
    const double perLine =
        std::max(1.0, static_cast<double>(size.stopTimes) / (2.0 * static_cast<double>(pathStops)));
    const int tripsPerLine = std::max(1, static_cast<int>(std::lround(perLine))) * size.tripsFactor;
    FileOut trips(write, "trips.txt");
    FileOut times(write, "stop_times.txt");
    trips << "route_id,service_id,trip_id,trip_headsign,direction_id\n";
    times << "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n";
    std::int64_t tripNumber = 0;
    for (int r = 0; r < size.routes; ++r) {
        const auto& path = paths[static_cast<std::size_t>(r)];
        const int n = static_cast<int>(path.size());
        for (int direction = 0; direction < 2; ++direction) {
            for (int t = 0; t < tripsPerLine; ++t) {
                const std::string trip = "T" + std::to_string(tripNumber++);
                trips << "R" << static_cast<std::int64_t>(r) << ",WD," << trip << ","
                      << stopName(path[direction == 0 ? n - 1 : 0]) << ","
                      << static_cast<std::int64_t>(direction) << "\n";
                // Trips t = 3, 7, ... drop min(3, n / 4) stops at each end: a 20-stop path runs
                // positions 3 to 16, and a 7-stop path loses one stop at each end.
                const int skip = t % 4 == 3 ? std::min(3, n / 4) : 0;
                int seconds = 5 * 3600 + t * 600 + direction * 300;
                for (int k = skip; k < n - skip; ++k) {
                    // Direction 1 reads the path backwards; stop_sequence is k + 1, so a short
                    // turn starts at skip + 1, for example at 4.
                    const int stop = path[direction == 0 ? k : n - 1 - k];
                    const std::string at = clock(seconds);
                    times << trip << "," << at << "," << at << ",S"
                          << static_cast<std::int64_t>(stop) << ","
                          << static_cast<std::int64_t>(k + 1) << "\n";
                    // The time to the next stop is 60 to 120 s and depends on the stop id: stop 37
                    // gives 37 % 5 = 2, so 90 s, on every trip.
                    seconds += 60 + (stop % 5) * 15;
                }
            }
        }
    }
}

bool writeSyntheticFeedFolder(const FeedSize& size, const std::string& folder, std::string& error) {
    return writeFeedFolder(
        folder, [&size](const FeedWriter& write) { writeSyntheticFeed(size, write); }, error);
}

// Opens each file on its first piece and appends later pieces to it, so a generator may interleave
// files; one flag gathers every failure, and generation runs to the end even after a failure.
bool writeFeedFolder(const std::string& folder,
                     const std::function<void(const FeedWriter&)>& generate, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::map<std::string, std::FILE*, std::less<>> files;
    bool ok = !ec;
    generate([&](std::string_view file, std::string_view bytes) {
        auto it = files.find(file);
        if (it == files.end()) {
            std::FILE* f = std::fopen((folder + "/" + std::string(file)).c_str(), "wb");
            // A failed open is still stored, as null, so later pieces for that file fail without
            // the file being opened again.
            ok = ok && f != nullptr;
            it = files.emplace(std::string(file), f).first;
        }
        ok = ok && it->second != nullptr &&
             std::fwrite(bytes.data(), 1, bytes.size(), it->second) == bytes.size();
    });
    for (auto& [name, f] : files) {
        // ok comes last so that every opened file is closed even after an earlier failure.
        ok = f != nullptr && std::fclose(f) == 0 && ok;
    }
    if (!ok) {
        error = "cannot write the feed into " + folder;
    }
    return ok;
}

} // namespace kavento::feedgen
