// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The transfer search read straight from its rules, with none of the engine's shortcuts: the
// equivalence tests and the benchmarks hold the engine against it.

#include "data/network.h"
#include "data/walk_reach.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace kavento::test {

// Records are filled only when `direct` is empty; each is "n,a,b,stop," for a change by name or
// "n,a,b,stop>change,metres," for a change on foot, with a and b the 1-based line numbers.
struct ReferenceSearch {
    std::vector<int> direct;
    std::vector<std::u16string> records;
};

// Each stop must end with '>': "甲>乙>" gives {甲, 乙}, any text after the last '>' is dropped, and an
// empty sequence gives no stops.
inline std::vector<std::u16string_view> referenceStops(std::u16string_view sequence) {
    std::vector<std::u16string_view> stops;
    std::size_t begin = 0;
    for (std::size_t p = 0; p < sequence.size(); ++p) {
        if (sequence[p] == u'>') {
            stops.push_back(sequence.substr(begin, p - begin));
            begin = p + 1;
        }
    }
    return stops;
}

// Matches by substring and keeps the last stop that contains `text`, as a 1-based position; 0
// means no stop contains it.
inline int referencePosition(std::u16string_view sequence, std::u16string_view text) {
    int position = 0;
    const std::vector<std::u16string_view> stops = referenceStops(sequence);
    for (std::size_t p = 0; p < stops.size(); ++p) {
        if (stops[p].find(text) != std::u16string_view::npos) {
            position = static_cast<int>(p) + 1;
        }
    }
    return position;
}

// Whether the stops at `a` and `b` are within `metres` of each other on foot, or linked by the
// feed's transfers; the distance between them goes into `distance`.
inline bool referenceWithinReach(const data::Network& table, const data::StopPlace& a,
                                 const data::StopPlace& b, double metres, double& distance) {
    // Both places must pass walkablePlace before distance or transfer links are looked at, so a
    // stop without a usable place connects in neither way.
    if (!data::walkablePlace(a.latitude, a.longitude) ||
        !data::walkablePlace(b.latitude, b.longitude)) {
        return false;
    }
    // `distance` is set before the radius test, so a pair joined only by a transfer link still
    // reports its real great-circle distance, however large.
    distance = data::greatCircleMetres(a.latitude, a.longitude, b.latitude, b.longitude);
    if (distance <= metres) {
        return true;
    }
    // A link counts in either direction, and only between stops that both have a stopId.
    return !a.stopId.empty() && !b.stopId.empty() &&
           std::any_of(table.transferLinks.begin(), table.transferLinks.end(),
                       [&](const auto& link) {
                           return (link.first == a.stopId && link.second == b.stopId) ||
                                  (link.first == b.stopId && link.second == a.stopId);
                       });
}

// With `walkMetres` above 0, a stop that lies on no destination line also connects to one with a
// stop within reach of it, the nearest (the first along the line on a tie).
inline ReferenceSearch referenceSearch(const data::Network& table, std::u16string_view start,
                                       std::u16string_view destination, double walkMetres = 0) {
    ReferenceSearch result;
    std::vector<int> starts;
    std::vector<int> destinations;
    // Lines are picked by substring search over the whole sequence, not by whole stop names.
    for (int i = 1; i <= table.lineCount(); ++i) {
        const std::u16string_view sequence = table.lineStops(i);
        const bool s = sequence.find(start) != std::u16string_view::npos;
        const bool d = sequence.find(destination) != std::u16string_view::npos;
        if (s && d) {
            result.direct.push_back(i);
        }
        if (s) {
            starts.push_back(i);
        }
        if (d) {
            destinations.push_back(i);
        }
    }
    // Any direct line ends the search: no transfer records are built at all.
    if (!result.direct.empty()) {
        return result;
    }
    // Places are indexed by the line number itself and by the stop's index on that line; a stop
    // past the end gets a default StopPlace, judged like any other.
    const auto placeOf = [&table](int line, std::size_t k) {
        const auto& places = table.places[static_cast<std::size_t>(line)];
        return k < places.size() ? places[k] : data::StopPlace();
    };
    // Stops of each start line are tried in order; the first stop that joins any destination line
    // ends that line's scan, but every destination line is still tried for that stop.
    for (const int a : starts) {
        const std::u16string_view first = table.lineStops(a);
        const std::vector<std::u16string_view> firstStops = referenceStops(first);
        for (std::size_t j = 0; j < firstStops.size(); ++j) {
            const std::u16string_view stop = firstStops[j];
            bool hit = false;
            for (const int b : destinations) {
                const std::u16string_view second = table.lineStops(b);
                if (second.find(stop) == std::u16string_view::npos) {
                    // Zero or a negative radius disables walking altogether.
                    if (walkMetres <= 0) {
                        continue;
                    }
                    const std::vector<std::u16string_view> secondStops = referenceStops(second);
                    int nearest = -1;
                    double nearestMetres = 0;
                    // The strict "<" keeps the earlier stop on a tie, so equal distances go to the
                    // first stop along the line.
                    for (std::size_t m = 0; m < secondStops.size(); ++m) {
                        double metres = 0;
                        if (referenceWithinReach(table, placeOf(a, j), placeOf(b, m), walkMetres,
                                                 metres) &&
                            (nearest < 0 || metres < nearestMetres)) {
                            nearest = static_cast<int>(m);
                            nearestMetres = metres;
                        }
                    }
                    if (nearest < 0) {
                        continue;
                    }
                    hit = true;
                    const std::u16string_view change =
                        secondStops[static_cast<std::size_t>(nearest)];
                    // Stops ridden on both lines: start 甲 at 1 to stop 乙 at 2 is 1, change 戊 at 2
                    // to destination 己 at 3 is 1, so n is 2.
                    const int n =
                        std::abs(referencePosition(first, start) - referencePosition(first, stop)) +
                        std::abs(referencePosition(second, destination) -
                                 referencePosition(second, change));
                    const std::string fields =
                        std::to_string(n) + "," + std::to_string(a) + "," + std::to_string(b) + ",";
                    // Metres are rounded to the nearest 10: 144.9 gives llround(14.49) = 14, so
                    // 140; 199.9 gives 200.
                    const std::string walk =
                        "," + std::to_string(std::llround(nearestMetres / 10) * 10) + ",";
                    result.records.push_back(std::u16string(fields.begin(), fields.end()) +
                                             std::u16string(stop) + u">" + std::u16string(change) +
                                             std::u16string(walk.begin(), walk.end()));
                    // A walk and a name record are never both written for the same pair of lines.
                    continue;
                }
                hit = true;
                const int n =
                    std::abs(referencePosition(first, start) - referencePosition(first, stop)) +
                    std::abs(referencePosition(second, destination) -
                             referencePosition(second, stop));
                const std::string fields =
                    std::to_string(n) + "," + std::to_string(a) + "," + std::to_string(b) + ",";
                result.records.push_back(std::u16string(fields.begin(), fields.end()) +
                                         std::u16string(stop) + u",");
            }
            // Only the first connecting stop of a start line is reported, even when later stops
            // would connect as well.
            if (hit) {
                break;
            }
        }
    }
    return result;
}

} // namespace kavento::test
