// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Changes on foot: which stops of a network lie a short walk apart. The stops are gathered into
// points, and the points into a grid over their places (data/walking/place_grid.h) that is asked
// on demand; nothing is kept per pair of stops, so a network costs memory in its stops and the
// feed's own transfers alone, however many of its stops stand at one place.

#include "data/walking/place_grid.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kavento::data {

struct Network;

// How far a passenger walks to change lines on an imported network unless told otherwise; the
// built-in network walks nowhere unless told.
inline constexpr double kImportedWalkMetres = 200;
// The longest walk a search offers: beyond it the stops within reach of each stop would grow
// into the thousands in a dense city.
inline constexpr double kMaxWalkMetres = 1000;

// For every stop of every line, the stops within reach of it on foot. Stops are gathered into
// points (one per feed stop_id, or per name and place where there is none); a point reaches the
// points within the walk and those that transfers.txt links to it, at any distance.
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
    struct Link {
        std::int32_t point = 0;
        double metres = 0;
    };

    // The longest walk it answers for; 0 when nothing has been found.
    double radius = 0;
    // Per line (slot 0 empty), the point of each stop in riding order, -1 where the stop's place
    // is not known or cannot be walked to.
    std::vector<std::uint32_t> lineStart;
    std::vector<std::int32_t> stopPoint;
    // The points' places: point p is place p of the grid, which groups points at one spot.
    PlaceGrid grid;
    // Per point, the points linked to it by transfers.txt (either way), ascending:
    // links[linkStart[p] .. linkStart[p + 1]).
    std::vector<std::uint32_t> linkStart;
    std::vector<Link> links;
    // Per point, the stops of the lines at it, by line and position: made from stopPoint.
    std::vector<std::uint32_t> servedStart;
    std::vector<Served> served;

    bool foundFor(double metres) const { return radius > 0 && radius >= metres; }
    std::size_t pointCount() const { return grid.placeCount(); }
    // The point of stop `position` (from 0) of `line`, or -1.
    std::int32_t pointOf(int line, int position) const;
    // The spot a point stands at (a site of the grid), or -1.
    std::int32_t siteOf(std::int32_t point) const {
        return point < 0 ? -1 : grid.siteOf(static_cast<std::size_t>(point));
    }
    std::span<const Served> servedAt(std::int32_t point) const;
    std::span<const Link> linksOf(std::int32_t point) const;

    // Calls visit(point, metres, linked) for every point other than `point` within `metres` of it
    // (on a walk of at most `radius`), and for every point linked to it, in no particular order;
    // a point both near and linked comes twice, with the same distance.
    template <typename Visit>
    void forEachNear(std::int32_t point, double metres, Visit&& visit) const {
        const std::int32_t site = siteOf(point);
        if (site < 0) {
            return;
        }
        grid.forEachSiteNear(site, std::min(metres, radius), [&](std::int32_t t, double m) {
            for (const std::int32_t other : grid.placesAt(t)) {
                if (other != point) {
                    visit(other, m, false);
                }
            }
        });
        for (const Link& link : linksOf(point)) {
            visit(link.point, link.metres, true);
        }
    }
    // The points within reach of `point` on a walk of `metres`, each once, nearest first (on a
    // tie by point).
    std::vector<Neighbour> reachOf(std::int32_t point, double metres) const;

    // Makes `served` from `stopPoint`.
    void indexServed();
};

// Finds the points of `network` and their grid, for walks of up to `radius` metres, with the
// links of its transferLinks. Nothing when `cancelled` says so on the way.
std::optional<WalkReach> findWalkReach(const Network& network, double radius,
                                       const std::function<bool()>& cancelled);
WalkReach findWalkReach(const Network& network, double radius);

// Finds the network's reach when it has none for walks of `metres`: for the longest walk, so that
// any later walk needs nothing more. False only when `cancelled` stopped it.
bool ensureWalkReach(Network& network, double metres, const std::function<bool()>& cancelled = {});

} // namespace kavento::data
