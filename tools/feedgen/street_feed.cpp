// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/feedgen/street_feed.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace kavento::feedgen {

namespace {

// Avenue k lies at x = (k - 1) * 270 m, so with 12 avenues avenue 12 lies 2970 m east of the
// corner.
constexpr double kAvenueSpacing = 270;
// Street j lies at y = j * 80 m, so street 1 is 80 m north of the corner.
constexpr double kStreetSpacing = 80;
// The grid's south-west corner.
constexpr double kLatitude = 44.80;
constexpr double kLongitude = -63.60;

constexpr std::array<const char*, 8> kDiagonals = {"BROADWAY",  "KINGS HWY", "OCEAN PKWY",
                                                   "HARBOR RD", "MILL RD",   "PARK DR",
                                                   "FERRY ST",  "CANAL BLVD"};

struct Stop {
    std::string name;
    double x; // metres east of the corner
    double y; // metres north
};

// ways[1] is filled by inserting at the front, so it holds the same corners as ways[0] in reverse
// order.
struct Line {
    std::string shortName;
    std::string longName;
    std::vector<Stop> ways[2];
};

std::string avenue(int k) {
    return std::to_string(k) + " AV";
}
std::string street(int j) {
    return "W " + std::to_string(j) + " ST";
}

// A fixed generator (splitmix64), so that the feed is the same everywhere.
class Random {
public:
    explicit Random(std::uint64_t seed)
        : state_(seed) {}
    // Returns a value in [0, n), so n must be positive; every call advances the state once, so the
    // order of calls fixes the layout.
    int below(int n) {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return static_cast<int>((z ^ (z >> 31)) % static_cast<std::uint64_t>(n));
    }

private:
    std::uint64_t state_;
};

std::vector<Line> layOut(const StreetGridSize& size, Random& random) {
    std::vector<Line> lines;
    // The easternmost avenue's x, 2970 m with 12 avenues; the diagonals' ends are drawn within it.
    const double width = (size.avenues - 1) * kAvenueSpacing;
    // Along an avenue: northbound on its east side past the corner, southbound on its west side
    // before it; both name the stop avenue first.
    for (int a = 0; a < size.avenueLines; ++a) {
        const int k = 1 + a % size.avenues;
        Line line{"M" + std::to_string(a + 1), avenue(k), {}};
        // The first stop is a random street in 1..streetsPerStop; with 3 and a draw of 1 the line
        // stops at W 2 ST, W 5 ST, ..., W 179 ST.
        const int first = 1 + random.below(size.streetsPerStop);
        for (int j = first; j <= size.streets; j += size.streetsPerStop) {
            const double x = (k - 1) * kAvenueSpacing;
            const double y = j * kStreetSpacing;
            const std::string name = avenue(k) + "/" + street(j);
            // The two directions' stops for one corner sit 18 m apart east-west and 36 m apart
            // north-south.
            line.ways[0].push_back({name, x + 9, y + 18});
            line.ways[1].insert(line.ways[1].begin(), {name, x - 9, y - 18});
        }
        lines.push_back(std::move(line));
    }
    // Crosstown along every few streets, stopping at each avenue, street name first.
    for (int c = 0; c < size.crosstownLines; ++c) {
        // Spreads the streets evenly: with 180 streets and 28 lines, c = 0 gives 180 / 29 = 6 and
        // c = 27 gives 173; with more lines than streets, some lines share a street and a short
        // name.
        const int j = std::max(1, (c + 1) * size.streets / (size.crosstownLines + 1));
        Line line{"X" + std::to_string(j), street(j) + " CROSSTOWN", {}};
        for (int k = 1; k <= size.avenues; ++k) {
            const double x = (k - 1) * kAvenueSpacing;
            const double y = j * kStreetSpacing;
            const std::string name = street(j) + "/" + avenue(k);
            // Direction 0 runs east, stopping 20 m past each avenue on the south side; direction 1
            // runs west, stopping on the north side.
            line.ways[0].push_back({name, x + 20, y - 8});
            line.ways[1].insert(line.ways[1].begin(), {name, x - 20, y + 8});
        }
        lines.push_back(std::move(line));
    }
    // Long roads across the grid, stopping where they cross every fourth street.
    for (int d = 0; d < size.diagonalLines; ++d) {
        const char* road = kDiagonals[static_cast<std::size_t>(d) % kDiagonals.size()];
        Line line{"B" + std::to_string(d + 1), road, {}};
        // x0 and x1, whole metres in [0, width], are where the road would meet y = 0 and the last
        // street.
        const double x0 = random.below(static_cast<int>(width) + 1);
        const double x1 = random.below(static_cast<int>(width) + 1);
        for (int j = 1 + random.below(4); j <= size.streets; j += 4) {
            // On 180 streets, W 90 ST gives t = 0.5, so its stop lies halfway between x0 and x1.
            const double t = static_cast<double>(j) / size.streets;
            const double x = x0 + (x1 - x0) * t;
            const double y = j * kStreetSpacing;
            const std::string name = std::string(road) + "/" + street(j);
            line.ways[0].push_back({name, x + 10, y + 12});
            line.ways[1].insert(line.ways[1].begin(), {name, x - 10, y - 12});
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace

// Builds all five files as whole strings and hands each to write in one piece; every line and
// direction gets stop ids of its own, even where stop names repeat.
void writeStreetGridFeed(const StreetGridSize& size, const FeedWriter& write) {
    Random random(size.seed);
    const std::vector<Line> lines = layOut(size, random);
    const double metresPerDegree = 6371000.0 * std::numbers::pi / 180;
    // A degree of longitude is shorter by cos(latitude), about 78900 m at 44.80 N, and this one
    // value is used for the whole grid.
    const double eastPerDegree = metresPerDegree * std::cos(kLatitude * std::numbers::pi / 180);

    std::string agency = "agency_id,agency_name,agency_url,agency_timezone\n"
                         "G,Grid City Transit,https://example.invalid/,America/Halifax\n";
    std::string routes = "route_id,agency_id,route_short_name,route_long_name,route_type\n";
    std::string stops = "stop_id,stop_name,stop_lat,stop_lon\n";
    std::string trips = "route_id,service_id,trip_id,direction_id\n";
    std::string times = "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n";
    // Both counters run across all lines, so stop ids and trip ids are unique in the feed.
    int stopNumber = 0;
    int tripNumber = 0;
    char text[160];
    for (std::size_t r = 0; r < lines.size(); ++r) {
        const Line& line = lines[r];
        routes += "R" + std::to_string(r) + ",G," + line.shortName + "," + line.longName + ",3\n";
        for (int way = 0; way < 2; ++way) {
            std::vector<std::string> ids;
            for (const Stop& stop : line.ways[way]) {
                ids.push_back("S" + std::to_string(stopNumber++));
                // A stop 4578 m north of the corner gets stop_lat 44.80 + 4578 / 111195, about
                // 44.841171.
                std::snprintf(text, sizeof text, "%s,%s,%.6f,%.6f\n", ids.back().c_str(),
                              stop.name.c_str(), kLatitude + stop.y / metresPerDegree,
                              kLongitude + stop.x / eastPerDegree);
                stops += text;
            }
            for (int t = 0; t < size.trips; ++t) {
                const std::string trip = "T" + std::to_string(tripNumber++);
                trips += "R" + std::to_string(r) + ",WD," + trip + "," + std::to_string(way) + "\n";
                // Trip t starts at 06:00:00 plus 15 minutes per trip, so the default two trips
                // start at 06:00:00 and 06:15:00.
                int seconds = 6 * 3600 + t * 900;
                for (std::size_t k = 0; k < ids.size(); ++k) {
                    std::snprintf(text, sizeof text, "%s,%02d:%02d:%02d,%02d:%02d:%02d,%s,%zu\n",
                                  trip.c_str(), seconds / 3600, seconds / 60 % 60, seconds % 60,
                                  seconds / 3600, seconds / 60 % 60, seconds % 60, ids[k].c_str(),
                                  k + 1);
                    times += text;
                    // Stops are 75 s apart and arrival equals departure, so the third stop of a
                    // 06:15:00 trip is at 06:17:30.
                    seconds += 75;
                }
            }
        }
    }
    write("agency.txt", agency);
    write("routes.txt", routes);
    write("stops.txt", stops);
    write("trips.txt", trips);
    write("stop_times.txt", times);
}

} // namespace kavento::feedgen
