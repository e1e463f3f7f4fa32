// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which places lie within a walk of a place: a grid over the places' unit vectors, built once and
// asked on demand. Places that stand at exactly the same spot are one site, so a cluster of many
// stops at one place costs as many entries as it has stops, never their pairs. Every question is
// answered with the exact great-circle distance; the grid only narrows down where to look. The
// grid is never changed once built, so any number of threads may ask it at once.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace kavento::data {

// The sphere the distances are measured on.
inline constexpr double kEarthRadiusMetres = 6371000.0;

// The great-circle distance in metres between two places given in degrees.
double greatCircleMetres(double latitude1, double longitude1, double latitude2, double longitude2);

// Whether a place can be walked to: a number inside +-90 and +-180 degrees, and not 0,0, which is
// how many feeds write "not known".
bool walkablePlace(double latitude, double longitude);

class PlaceGrid {
public:
    // The shortest longest radius a grid is built for: what a journey's walk to a stop may take.
    static constexpr double kLeastMaxRadius = 2000;

    struct Near {
        std::int32_t site = 0;
        double metres = 0;
    };
    struct PlaceNear {
        std::int32_t place = 0;
        double metres = 0;
    };

    // An empty grid: no places.
    PlaceGrid() = default;
    // The grid of places i = 0.. at latitudes[i], longitudes[i] (degrees; both spans equally
    // long), fast for radii up to `maxRadius` metres (at least kLeastMaxRadius) and right for any.
    // Places that cannot be walked to belong to no site.
    PlaceGrid(std::span<const double> latitudes, std::span<const double> longitudes,
              double maxRadius = kLeastMaxRadius);
    // The same, given up (nothing) as soon as `cancelled` says so; it is asked between the steps,
    // each of which takes a few milliseconds for a hundred thousand places.
    static std::optional<PlaceGrid> build(std::span<const double> latitudes,
                                          std::span<const double> longitudes, double maxRadius,
                                          const std::function<bool()>& cancelled);

    std::size_t placeCount() const { return siteOf_.size(); }
    std::size_t siteCount() const { return sites_.size(); }
    double maxRadius() const { return maxRadius_; }
    // The site of place `place`, or -1 when it cannot be walked to (or is out of range).
    std::int32_t siteOf(std::size_t place) const {
        return place < siteOf_.size() ? siteOf_[place] : -1;
    }
    // The places at `site`, ascending; sites are numbered in the order of their first place.
    std::span<const std::int32_t> placesAt(std::int32_t site) const;
    double latitudeOf(std::int32_t site) const { return sites_[site].latitude; }
    double longitudeOf(std::int32_t site) const { return sites_[site].longitude; }

    // Calls visit(site, metres) for every site at most `radius` metres from `site`, itself
    // included (at 0), in no particular order; `metres` is greatCircleMetres from `site` to it.
    template <typename Visit>
    void forEachSiteNear(std::int32_t site, double radius, Visit&& visit) const {
        if (site < 0 || static_cast<std::size_t>(site) >= sites_.size()) {
            return;
        }
        scan(sites_[site], radius, visit);
    }
    // The same about any place on earth (degrees); nothing for a place that cannot be walked to.
    template <typename Visit>
    void forEachSiteNear(double latitude, double longitude, double radius, Visit&& visit) const {
        if (walkablePlace(latitude, longitude)) {
            scan(siteFor(latitude, longitude), radius, visit);
        }
    }

    // The sites within `radius` of `site`, but for itself, nearest first (on a tie by number).
    std::vector<Near> sitesNear(std::int32_t site, double radius) const;
    // Every place within `radius` metres of place `place`, but for itself, nearest first (on a tie
    // by number); places at its very spot come first, at 0.
    std::vector<PlaceNear> placesNear(std::size_t place, double radius) const;

private:
    struct Site {
        double latitude;
        double longitude;
        double x;
        double y;
        double z;
    };
    // Sites in the order of their cells' keys, for one cell size. Smaller cells are kept beside
    // the largest so that a short radius looks through few places.
    struct Level {
        double cellSize = 0;
        std::vector<std::uint64_t> keys;
        std::vector<std::int32_t> sites;
    };
    // Where a scan looks: per axis the first and last cell, on one level.
    struct Window {
        const Level* level = nullptr;
        std::int64_t low[3] = {};
        std::int64_t high[3] = {};
        double chordSquared = 0; // widened against rounding
        bool everything = false; // more cells than sites: look at every site
    };

    static Site siteFor(double latitude, double longitude);
    Window windowFor(const Site& at, double radius) const;
    // The run of `level` between two keys.
    static std::pair<std::size_t, std::size_t> run(const Level& level, std::uint64_t from,
                                                   std::uint64_t to);
    static std::uint64_t cellKey(std::int64_t x, std::int64_t y, std::int64_t z);

    template <typename Visit>
    void scan(const Site& at, double radius, Visit& visit) const {
        if (sites_.empty() || !(radius >= 0)) {
            return;
        }
        const Window window = windowFor(at, radius);
        const auto consider = [&](std::int32_t t) {
            const Site& s = sites_[static_cast<std::size_t>(t)];
            const double dx = s.x - at.x;
            const double dy = s.y - at.y;
            const double dz = s.z - at.z;
            if (dx * dx + dy * dy + dz * dz > window.chordSquared) {
                return;
            }
            const double metres =
                greatCircleMetres(at.latitude, at.longitude, s.latitude, s.longitude);
            if (metres <= radius) {
                visit(t, metres);
            }
        };
        if (window.everything) {
            for (std::size_t t = 0; t < sites_.size(); ++t) {
                consider(static_cast<std::int32_t>(t));
            }
            return;
        }
        const Level& level = *window.level;
        for (std::int64_t x = window.low[0]; x <= window.high[0]; ++x) {
            for (std::int64_t y = window.low[1]; y <= window.high[1]; ++y) {
                const auto [begin, end] =
                    run(level, cellKey(x, y, window.low[2]), cellKey(x, y, window.high[2]));
                for (std::size_t k = begin; k < end; ++k) {
                    consider(level.sites[k]);
                }
            }
        }
    }

    double maxRadius_ = kLeastMaxRadius;
    std::vector<Site> sites_;
    std::vector<std::int32_t> siteOf_;
    // Per site its places: placeList_[placeStart_[s] .. placeStart_[s + 1]).
    std::vector<std::uint32_t> placeStart_;
    std::vector<std::int32_t> placeList_;
    std::vector<Level> levels_; // largest cells first
};

} // namespace kavento::data
