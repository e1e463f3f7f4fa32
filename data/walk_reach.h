// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Changes on foot: which stops of a network lie a short walk apart. Found once when a network is
// loaded, through a spatial grid, and kept with the network (and in its cache), so that the
// transfer search only looks the answers up.

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kavento::data {

struct Network;

// The sphere the distances are measured on.
inline constexpr double kEarthRadiusMetres = 6371000.0;
// How far a passenger walks to change lines on an imported network unless told otherwise; the
// built-in network walks nowhere unless told.
inline constexpr double kImportedWalkMetres = 200;
// The longest walk a search offers: beyond it the stops within reach of each stop would grow
// into the thousands in a dense city.
inline constexpr double kMaxWalkMetres = 1000;

// The great-circle distance in metres between two places given in degrees.
double greatCircleMetres(double latitude1, double longitude1, double latitude2, double longitude2);

// Whether a place can be walked to: a number inside +-90 and +-180 degrees, and not 0,0, which is
// how many feeds write "not known".
bool walkablePlace(double latitude, double longitude);

// For every stop of every line, the stops within reach of it on foot. Stops are gathered into
// points (one per feed stop_id, or per name and place where there is none); a point lists the
// points within `radius` metres and those that transfers.txt links to it, nearest first.
struct WalkReach {
    struct Neighbour {
        std::int32_t point = 0;
        double metres = 0;
        // Listed by the feed's transfers.txt: within reach whatever the distance.
        bool linked = false;
    };
    struct Served {
        std::int32_t line = 0;
        std::int32_t position = 0; // the stop's place along the line, from 0
    };

    // The radius the distances were searched within; 0 when nothing has been found.
    double radius = 0;
    // Per line (slot 0 empty), the point of each stop in riding order, -1 where the stop's place
    // is not known or cannot be walked to.
    std::vector<std::uint32_t> lineStart;
    std::vector<std::int32_t> stopPoint;
    // Per point, its neighbours: reach[reachStart[p] .. reachStart[p + 1]).
    std::vector<std::uint32_t> reachStart;
    std::vector<Neighbour> reach;
    // Per point, the stops of the lines at it, by line and position: made from stopPoint.
    std::vector<std::uint32_t> servedStart;
    std::vector<Served> served;

    bool foundFor(double metres) const { return radius > 0 && radius >= metres; }
    std::size_t pointCount() const { return reachStart.empty() ? 0 : reachStart.size() - 1; }
    // The point of stop `position` (from 0) of `line`, or -1.
    std::int32_t pointOf(int line, int position) const;
    std::span<const Neighbour> reachOf(std::int32_t point) const;
    std::span<const Served> servedAt(std::int32_t point) const;

    // Makes `served` from `stopPoint`.
    void indexServed();
};

// Finds the reach of every stop of `network` within `radius` metres, with the links of its
// transferLinks.
WalkReach findWalkReach(const Network& network, double radius);

// Finds the network's reach again when it was found for less than `metres` (and at least for the
// imported default, so that a later search with it needs nothing more). True when it was found
// anew.
bool ensureWalkReach(Network& network, double metres);

} // namespace kavento::data
