// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/walk_reach.h"

#include "data/network.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <unordered_map>

namespace kavento::data {

namespace {

constexpr double kRadians = std::numbers::pi / 180;

// A point's key: its feed stop_id, or (for a network without ids) its name and place.
std::string idKey(std::string_view stopId) {
    std::string key = "i";
    key.append(stopId);
    return key;
}

std::string namedPlaceKey(std::u16string_view name, double latitude, double longitude) {
    std::string key = "n";
    key.append(reinterpret_cast<const char*>(&latitude), sizeof latitude);
    key.append(reinterpret_cast<const char*>(&longitude), sizeof longitude);
    key.append(reinterpret_cast<const char*>(name.data()), name.size() * sizeof(char16_t));
    return key;
}

// Cells of a grid over the unit vectors of the places: anything within the radius lies in the
// same or a neighbouring cell, wherever on earth, poles and date line included.
struct Cell {
    std::int64_t x;
    std::int64_t y;
    std::int64_t z;
};

constexpr std::int64_t kCellBias = std::int64_t{1} << 20;

std::uint64_t cellKey(std::int64_t x, std::int64_t y, std::int64_t z) {
    const auto part = [](std::int64_t v) {
        return static_cast<std::uint64_t>(v + kCellBias) & ((std::uint64_t{1} << 21) - 1);
    };
    return (part(x) << 42) | (part(y) << 21) | part(z);
}

} // namespace

double greatCircleMetres(double latitude1, double longitude1, double latitude2, double longitude2) {
    const double north = std::sin((latitude2 - latitude1) * kRadians / 2);
    const double east = std::sin((longitude2 - longitude1) * kRadians / 2);
    const double a = north * north +
                     std::cos(latitude1 * kRadians) * std::cos(latitude2 * kRadians) * east * east;
    return 2 * kEarthRadiusMetres * std::asin(std::min(1.0, std::sqrt(a)));
}

bool walkablePlace(double latitude, double longitude) {
    // NaN fails both comparisons.
    return std::abs(latitude) <= 90 && std::abs(longitude) <= 180 &&
           !(latitude == 0 && longitude == 0);
}

std::int32_t WalkReach::pointOf(int line, int position) const {
    if (line < 1 || static_cast<std::size_t>(line) + 1 >= lineStart.size() || position < 0) {
        return -1;
    }
    const std::uint32_t at = lineStart[line] + static_cast<std::uint32_t>(position);
    return at < lineStart[line + 1] ? stopPoint[at] : -1;
}

std::span<const WalkReach::Neighbour> WalkReach::reachOf(std::int32_t point) const {
    if (point < 0 || static_cast<std::size_t>(point) >= pointCount()) {
        return {};
    }
    return std::span<const Neighbour>(reach).subspan(reachStart[point],
                                                     reachStart[point + 1] - reachStart[point]);
}

std::span<const WalkReach::Served> WalkReach::servedAt(std::int32_t point) const {
    if (point < 0 || static_cast<std::size_t>(point) + 1 >= servedStart.size()) {
        return {};
    }
    return std::span<const Served>(served).subspan(servedStart[point],
                                                   servedStart[point + 1] - servedStart[point]);
}

void WalkReach::indexServed() {
    const std::size_t points = pointCount();
    servedStart.assign(points + 1, 0);
    for (const std::int32_t point : stopPoint) {
        if (point >= 0) {
            ++servedStart[static_cast<std::size_t>(point) + 1];
        }
    }
    for (std::size_t p = 0; p < points; ++p) {
        servedStart[p + 1] += servedStart[p];
    }
    served.assign(servedStart.back(), Served());
    std::vector<std::uint32_t> fill(servedStart.begin(), servedStart.end() - 1);
    // Lines ascending, and each line's stops in order: every point's list comes out sorted.
    const int lines = static_cast<int>(lineStart.size()) - 2;
    for (int line = 1; line <= lines; ++line) {
        for (std::uint32_t at = lineStart[line]; at < lineStart[line + 1]; ++at) {
            const std::int32_t point = stopPoint[at];
            if (point >= 0) {
                served[fill[point]++] =
                    Served{line, static_cast<std::int32_t>(at - lineStart[line])};
            }
        }
    }
}

WalkReach findWalkReach(const Network& network, double radius) {
    WalkReach found;
    found.radius = radius;
    const int lines = network.lineCount();
    std::unordered_map<std::string, std::int32_t> points;
    std::vector<double> latitudes;
    std::vector<double> longitudes;
    found.lineStart.assign(static_cast<std::size_t>(lines) + 2, 0);
    for (int line = 1; line <= lines; ++line) {
        found.lineStart[line] = static_cast<std::uint32_t>(found.stopPoint.size());
        const std::vector<std::u16string_view> stops = splitStops(network.lineStops(line));
        const std::vector<StopPlace>& places = network.places[static_cast<std::size_t>(line)];
        for (std::size_t k = 0; k < stops.size(); ++k) {
            std::int32_t point = -1;
            if (places.size() == stops.size() &&
                walkablePlace(places[k].latitude, places[k].longitude)) {
                const StopPlace& place = places[k];
                const std::string key =
                    place.stopId.empty() ? namedPlaceKey(stops[k], place.latitude, place.longitude)
                                         : idKey(place.stopId);
                const auto [it, added] =
                    points.try_emplace(key, static_cast<std::int32_t>(latitudes.size()));
                if (added) {
                    latitudes.push_back(place.latitude);
                    longitudes.push_back(place.longitude);
                }
                point = it->second;
            }
            found.stopPoint.push_back(point);
        }
    }
    found.lineStart[static_cast<std::size_t>(lines) + 1] =
        static_cast<std::uint32_t>(found.stopPoint.size());

    const std::size_t count = latitudes.size();
    std::vector<std::vector<WalkReach::Neighbour>> near(count);
    if (radius > 0 && count > 0) {
        // The chord of the radius on the unit sphere, a little widened against rounding.
        const double chord = 2 * std::sin(std::min(radius / kEarthRadiusMetres, 3.0) / 2);
        const double size = std::max(chord * 1.001, 4.0 / static_cast<double>(kCellBias));
        std::vector<Cell> cells(count);
        std::vector<std::pair<std::uint64_t, std::int32_t>> byCell(count);
        for (std::size_t p = 0; p < count; ++p) {
            const double phi = latitudes[p] * kRadians;
            const double lambda = longitudes[p] * kRadians;
            const double x = std::cos(phi) * std::cos(lambda);
            const double y = std::cos(phi) * std::sin(lambda);
            const double z = std::sin(phi);
            cells[p] = Cell{static_cast<std::int64_t>(std::floor(x / size)),
                            static_cast<std::int64_t>(std::floor(y / size)),
                            static_cast<std::int64_t>(std::floor(z / size))};
            byCell[p] = {cellKey(cells[p].x, cells[p].y, cells[p].z), static_cast<std::int32_t>(p)};
        }
        std::sort(byCell.begin(), byCell.end());
        std::unordered_map<std::uint64_t, std::pair<std::uint32_t, std::uint32_t>> ranges;
        for (std::uint32_t i = 0; i < count;) {
            std::uint32_t j = i;
            while (j < count && byCell[j].first == byCell[i].first) {
                ++j;
            }
            ranges.emplace(byCell[i].first, std::pair{i, j});
            i = j;
        }
        for (std::size_t p = 0; p < count; ++p) {
            const Cell& c = cells[p];
            for (std::int64_t dx = -1; dx <= 1; ++dx) {
                for (std::int64_t dy = -1; dy <= 1; ++dy) {
                    for (std::int64_t dz = -1; dz <= 1; ++dz) {
                        const auto range = ranges.find(cellKey(c.x + dx, c.y + dy, c.z + dz));
                        if (range == ranges.end()) {
                            continue;
                        }
                        for (std::uint32_t i = range->second.first; i < range->second.second; ++i) {
                            const std::int32_t q = byCell[i].second;
                            if (static_cast<std::size_t>(q) == p) {
                                continue;
                            }
                            const double metres = greatCircleMetres(latitudes[p], longitudes[p],
                                                                    latitudes[q], longitudes[q]);
                            if (metres <= radius) {
                                near[p].push_back({q, metres, false});
                            }
                        }
                    }
                }
            }
        }
    }

    // The feed's own transfers, either way and whatever the distance.
    const auto link = [&](std::int32_t from, std::int32_t to) {
        auto& list = near[static_cast<std::size_t>(from)];
        for (WalkReach::Neighbour& neighbour : list) {
            if (neighbour.point == to) {
                neighbour.linked = true;
                return;
            }
        }
        list.push_back(
            {to,
             greatCircleMetres(latitudes[from], longitudes[from], latitudes[to], longitudes[to]),
             true});
    };
    for (const auto& [from, to] : network.transferLinks) {
        const auto a = points.find(idKey(from));
        const auto b = points.find(idKey(to));
        if (a != points.end() && b != points.end() && a->second != b->second) {
            link(a->second, b->second);
            link(b->second, a->second);
        }
    }

    found.reachStart.assign(count + 1, 0);
    for (std::size_t p = 0; p < count; ++p) {
        auto& list = near[p];
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
            return a.metres != b.metres ? a.metres < b.metres : a.point < b.point;
        });
        found.reach.insert(found.reach.end(), list.begin(), list.end());
        found.reachStart[p + 1] = static_cast<std::uint32_t>(found.reach.size());
        list = {};
    }
    found.indexServed();
    return found;
}

bool ensureWalkReach(Network& network, double metres) {
    if (network.reach.foundFor(metres)) {
        return false;
    }
    network.reach = findWalkReach(network, std::max(metres, kImportedWalkMetres));
    return true;
}

} // namespace kavento::data
