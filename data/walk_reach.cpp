// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/walk_reach.h"

#include "data/network.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace kavento::data {

namespace {

// How many stops are gathered into points between two looks at `cancelled`.
constexpr std::size_t kStopsBetweenLooks = 1 << 14;

// A point's key: its feed stop_id, or (for a network without ids) its name and place.
std::string idKey(std::string_view stopId) {
    // The leading "i" keeps id keys apart from the name-and-place keys, which begin with "n".
    std::string key = "i";
    key.append(stopId);
    return key;
}

// The two doubles always take 16 bytes, so the name's UTF-16 units follow at a fixed offset. Two
// stops share a point only when their names and the exact bits of their coordinates match.
std::string namedPlaceKey(std::u16string_view name, double latitude, double longitude) {
    std::string key = "n";
    key.append(reinterpret_cast<const char*>(&latitude), sizeof latitude);
    key.append(reinterpret_cast<const char*>(&longitude), sizeof longitude);
    key.append(reinterpret_cast<const char*>(name.data()), name.size() * sizeof(char16_t));
    return key;
}

} // namespace

std::int32_t WalkReach::pointOf(int line, int position) const {
    if (line < 1 || static_cast<std::size_t>(line) + 1 >= lineStart.size() || position < 0) {
        return -1;
    }
    const std::uint32_t at = lineStart[line] + static_cast<std::uint32_t>(position);
    return at < lineStart[line + 1] ? stopPoint[at] : -1;
}

// Point p's entries run from servedStart[p] to servedStart[p + 1], and an unknown point gives an
// empty span. linksOf reads links the same way.
std::span<const WalkReach::Served> WalkReach::servedAt(std::int32_t point) const {
    if (point < 0 || static_cast<std::size_t>(point) + 1 >= servedStart.size()) {
        return {};
    }
    return std::span<const Served>(served).subspan(servedStart[point],
                                                   servedStart[point + 1] - servedStart[point]);
}

std::span<const WalkReach::Link> WalkReach::linksOf(std::int32_t point) const {
    if (point < 0 || static_cast<std::size_t>(point) + 1 >= linkStart.size()) {
        return {};
    }
    return std::span<const Link>(links).subspan(linkStart[point],
                                                linkStart[point + 1] - linkStart[point]);
}

// Sorting by point, with unlinked entries before linked ones, puts any duplicates of a point side
// by side. Each kept entry therefore takes the distance of its first copy. The stable sort by
// metres then leaves ties in point order.
std::vector<WalkReach::Neighbour> WalkReach::reachOf(std::int32_t point, double metres) const {
    std::vector<Neighbour> found;
    forEachNear(point, metres, [&found](std::int32_t other, double m, bool linked) {
        found.push_back({other, m, linked});
    });
    std::sort(found.begin(), found.end(), [](const Neighbour& a, const Neighbour& b) {
        return a.point != b.point ? a.point < b.point : a.linked < b.linked;
    });
    // A point both near and linked is one neighbour, a linked one.
    std::vector<Neighbour> once;
    for (const Neighbour& n : found) {
        if (!once.empty() && once.back().point == n.point) {
            once.back().linked = true;
        } else {
            once.push_back(n);
        }
    }
    std::stable_sort(once.begin(), once.end(),
                     [](const Neighbour& a, const Neighbour& b) { return a.metres < b.metres; });
    return once;
}

// This is a counting sort. Each point's count goes into slot point + 1, and the running sum turns
// every slot into that point's start: counts {0,2,1} become {0,2,3}. fill then serves as a write
// cursor for each point.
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

std::optional<WalkReach> findWalkReach(const Network& network, double radius,
                                       const std::function<bool()>& cancelled) {
    // An empty cancelled function never stops the search.
    const auto stop = [&cancelled] { return cancelled && cancelled(); };
    WalkReach found;
    found.radius = radius;
    const int lines = network.lineCount();
    std::unordered_map<std::string, std::int32_t> points;
    std::vector<double> latitudes;
    std::vector<double> longitudes;
    // Slots 1..lines hold line starts, and the final slot is set to the total once every line has
    // been read.
    found.lineStart.assign(static_cast<std::size_t>(lines) + 2, 0);
    std::size_t untilLook = kStopsBetweenLooks;
    for (int line = 1; line <= lines; ++line) {
        found.lineStart[line] = static_cast<std::uint32_t>(found.stopPoint.size());
        const std::vector<std::u16string_view> stops = splitStops(network.lineStops(line));
        const std::vector<StopPlace>& places = network.places[static_cast<std::size_t>(line)];
        for (std::size_t k = 0; k < stops.size(); ++k) {
            // The counter starts at kStopsBetweenLooks, so cancelled is first called after 16384
            // stops and then after every further 16384.
            if (--untilLook == 0) {
                if (stop()) {
                    return std::nullopt;
                }
                untilLook = kStopsBetweenLooks;
            }
            std::int32_t point = -1;
            // Places are used only when the line has exactly one per stop and that place passes
            // walkablePlace. Otherwise the stop keeps point -1.
            if (places.size() == stops.size() &&
                walkablePlace(places[k].latitude, places[k].longitude)) {
                const StopPlace& place = places[k];
                const std::string key =
                    place.stopId.empty() ? namedPlaceKey(stops[k], place.latitude, place.longitude)
                                         : idKey(place.stopId);
                // The first stop with a given key gets the next point number, which equals the
                // count of coordinates so far. Later stops with the same key reuse that number.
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

    // When no grid comes back, the whole search returns nothing.
    std::optional<PlaceGrid> grid = PlaceGrid::build(latitudes, longitudes, radius, cancelled);
    if (!grid) {
        return std::nullopt;
    }
    found.grid = std::move(*grid);

    // The feed's own transfers, either way and whatever the distance, each pair once.
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    // Transfers are matched only through stop_id keys, so points keyed by name and place never
    // receive links. A transfer whose two ends are the same point is dropped.
    for (const auto& [from, to] : network.transferLinks) {
        const auto a = points.find(idKey(from));
        const auto b = points.find(idKey(to));
        if (a != points.end() && b != points.end() && a->second != b->second) {
            pairs.emplace_back(a->second, b->second);
            pairs.emplace_back(b->second, a->second);
        }
    }
    // The map is no longer needed, and assigning an empty one releases its memory before the
    // remaining work.
    points = {};
    if (stop()) {
        return std::nullopt;
    }
    // Sorting by the from-point keeps each point's links contiguous and in the same order as the
    // counts gathered below. unique then removes pairs that several transfers gave.
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    const std::size_t count = latitudes.size();
    found.linkStart.assign(count + 1, 0);
    for (const auto& [from, to] : pairs) {
        ++found.linkStart[static_cast<std::size_t>(from) + 1];
        found.links.push_back({to, greatCircleMetres(latitudes[from], longitudes[from],
                                                     latitudes[to], longitudes[to])});
    }
    for (std::size_t p = 0; p < count; ++p) {
        found.linkStart[p + 1] += found.linkStart[p];
    }
    found.indexServed();
    return found;
}

WalkReach findWalkReach(const Network& network, double radius) {
    // No cancel function is passed, so cancellation cannot end this search.
    return *findWalkReach(network, radius, {});
}

bool ensureWalkReach(Network& network, double metres, const std::function<bool()>& cancelled) {
    // An existing reach is reused when foundFor accepts these metres.
    if (network.reach.foundFor(metres)) {
        return true;
    }
    // The radius used is at least kMaxWalkMetres, so later calls with smaller distances can reuse
    // this result. When nothing is found, network.reach is left as it was and the call returns
    // false.
    std::optional<WalkReach> found =
        findWalkReach(network, std::max(metres, kMaxWalkMetres), cancelled);
    if (!found) {
        return false;
    }
    network.reach = std::move(*found);
    return true;
}

} // namespace kavento::data
