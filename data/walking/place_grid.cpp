// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/walking/place_grid.h"

#include <algorithm>
#include <numbers>
#include <utility>

namespace kavento::data {

namespace {

// Builds the place grid and answers its questions. Building sorts the walkable places by latitude,
// then longitude, then number; merges each run at one spot into a site numbered by its lowest
// place; and files every site's unit vector under cell keys at up to four cell sizes, each half
// the last. A question picks the finest level whose cells span the widened chord of its radius and
// walks that window of cells. It drops sites beyond the chord and measures the rest by exact
// great-circle distance. sitesNear and placesNear gather from that walk and sort by distance, then
// number.
constexpr double kRadians = std::numbers::pi / 180;

// Cell numbers are kept in 21 bits an axis; the smallest cell keeps every number of a unit
// vector (and of the window about it) inside that.
constexpr std::int64_t kCellBias = std::int64_t{1} << 20;
// This is 4 / 2^20 of the unit radius, about 24 metres on the earth, and is the finest cell any
// level gets.
constexpr double kSmallestCell = 4.0 / static_cast<double>(kCellBias);
// How many cell sizes a grid keeps, each half the one before.
constexpr int kLevels = 4;

// The chord on the unit sphere of a great circle of `metres`, widened a little so that rounding
// never leaves out a place that the exact distance puts within reach.
double widenedChord(double metres) {
    // The angle metres / R is capped at pi, so the chord tops out at 2, the sphere's diameter; a
    // 200 m walk gives an angle and chord both near 3.14e-5.
    const double chord = 2 * std::sin(std::min(metres / kEarthRadiusMetres, std::numbers::pi) / 2);
    // The absolute term keeps a radius of 0 from giving a chord of exactly 0, so rounding in the
    // squared difference of two sites cannot drop a site at the very spot.
    return chord * (1 + 1e-6) + 1e-9;
}

} // namespace

// The haversine form: min(1, sqrt(a)) keeps asin inside its domain when rounding lifts a just
// above 1 for points nearly opposite each other.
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

// With no cancel function, stop() is always false, so build always returns a grid here and the
// dereference holds.
PlaceGrid::PlaceGrid(std::span<const double> latitudes, std::span<const double> longitudes,
                     double maxRadius) {
    *this = *build(latitudes, longitudes, maxRadius, {});
}

std::optional<PlaceGrid> PlaceGrid::build(std::span<const double> latitudes,
                                          std::span<const double> longitudes, double maxRadius,
                                          const std::function<bool()>& cancelled) {
    const auto stop = [&cancelled] { return cancelled && cancelled(); };
    PlaceGrid grid;
    // Raising the radius to kLeastMaxRadius keeps the coarsest cells at least as wide as a 2000 m
    // chord.
    grid.maxRadius_ = std::max(maxRadius, kLeastMaxRadius);
    // Entries past the shorter span's end are ignored and get no place.
    const std::size_t count = std::min(latitudes.size(), longitudes.size());
    grid.siteOf_.assign(count, -1);

    // Places at the very same spot become one site: sorted by place, each run is one.
    std::vector<std::int32_t> order;
    for (std::size_t i = 0; i < count; ++i) {
        if (walkablePlace(latitudes[i], longitudes[i])) {
            order.push_back(static_cast<std::int32_t>(i));
        }
    }
    // Ties go by place number, so each run lists its places ascending, as placesAt promises.
    std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
        if (latitudes[a] != latitudes[b]) {
            return latitudes[a] < latitudes[b];
        }
        if (longitudes[a] != longitudes[b]) {
            return longitudes[a] < longitudes[b];
        }
        return a < b;
    });
    if (stop()) {
        return std::nullopt;
    }
    // Each run's first place (its lowest) and where the run begins, in the order of first places.
    std::vector<std::pair<std::int32_t, std::uint32_t>> runs;
    // A run starts wherever the spot changes; if the order is [3, 1, 4] and places 1 and 4 share a
    // spot, runs is (3, 0), (1, 1) and runEnd below is [1, 3].
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (k == 0 || latitudes[order[k]] != latitudes[order[k - 1]] ||
            longitudes[order[k]] != longitudes[order[k - 1]]) {
            runs.emplace_back(order[k], static_cast<std::uint32_t>(k));
        }
    }
    std::vector<std::uint32_t> runEnd(runs.size());
    for (std::size_t r = 0; r < runs.size(); ++r) {
        runEnd[r] =
            r + 1 < runs.size() ? runs[r + 1].second : static_cast<std::uint32_t>(order.size());
    }
    std::vector<std::uint32_t> bySite(runs.size());
    for (std::size_t r = 0; r < runs.size(); ++r) {
        bySite[r] = static_cast<std::uint32_t>(r);
    }
    // Firsts are distinct, so this gives each site a single number: ascending by its lowest place,
    // whatever the coordinates.
    std::sort(bySite.begin(), bySite.end(),
              [&runs](std::uint32_t a, std::uint32_t b) { return runs[a].first < runs[b].first; });
    grid.sites_.reserve(runs.size());
    grid.placeStart_.reserve(runs.size() + 1);
    grid.placeList_.reserve(order.size());
    grid.placeStart_.push_back(0);
    for (const std::uint32_t r : bySite) {
        const auto site = static_cast<std::int32_t>(grid.sites_.size());
        const std::int32_t first = runs[r].first;
        grid.sites_.push_back(siteFor(latitudes[first], longitudes[first]));
        for (std::uint32_t k = runs[r].second; k < runEnd[r]; ++k) {
            grid.placeList_.push_back(order[k]);
            grid.siteOf_[static_cast<std::size_t>(order[k])] = site;
        }
        grid.placeStart_.push_back(static_cast<std::uint32_t>(grid.placeList_.size()));
    }
    // Frees the scratch vectors before the levels are built, so they never take memory at the same
    // time.
    order = {};
    runs = {};
    runEnd = {};
    bySite = {};

    // The largest cells are the chord of the longest radius wide: a place within it is always in
    // one of the 27 cells about a site, wherever on earth, poles and date line included.
    double size = std::max(widenedChord(grid.maxRadius_), kSmallestCell);
    std::vector<std::pair<std::uint64_t, std::int32_t>> keyed(grid.sites_.size());
    for (int l = 0; l < kLevels; ++l) {
        if (stop()) {
            return std::nullopt;
        }
        Level level;
        level.cellSize = size;
        for (std::size_t s = 0; s < grid.sites_.size(); ++s) {
            const Site& site = grid.sites_[s];
            // Sorting by key puts the sites of one x, y column in a contiguous run ordered by z,
            // which run() relies on.
            keyed[s] = {cellKey(static_cast<std::int64_t>(std::floor(site.x / size)),
                                static_cast<std::int64_t>(std::floor(site.y / size)),
                                static_cast<std::int64_t>(std::floor(site.z / size))),
                        static_cast<std::int32_t>(s)};
        }
        std::sort(keyed.begin(), keyed.end());
        level.keys.reserve(keyed.size());
        level.sites.reserve(keyed.size());
        for (const auto& [key, site] : keyed) {
            level.keys.push_back(key);
            level.sites.push_back(site);
        }
        grid.levels_.push_back(std::move(level));
        // For the least radius, the chord is about 3.14e-4 and halves to about 3.9e-5, all above
        // kSmallestCell, so all four levels are kept; a tiny radius stops early.
        if (size / 2 < kSmallestCell) {
            break;
        }
        size /= 2;
    }
    if (stop()) {
        return std::nullopt;
    }
    return grid;
}

std::span<const std::int32_t> PlaceGrid::placesAt(std::int32_t site) const {
    if (site < 0 || static_cast<std::size_t>(site) >= sites_.size()) {
        return {};
    }
    return std::span<const std::int32_t>(placeList_)
        .subspan(placeStart_[site], placeStart_[site + 1] - placeStart_[site]);
}

// Degrees become a unit vector with z toward the north pole; latitude 90 gives (0, 0, 1) at any
// longitude.
PlaceGrid::Site PlaceGrid::siteFor(double latitude, double longitude) {
    const double phi = latitude * kRadians;
    const double lambda = longitude * kRadians;
    return Site{latitude, longitude, std::cos(phi) * std::cos(lambda),
                std::cos(phi) * std::sin(lambda), std::sin(phi)};
}

// Each index is biased by 2^20 and masked to 21 bits, so -1 becomes 2^20 - 1; x fills bits 42 and
// up, y bits 21 to 41, z the lowest, so one column's z range is one ascending key range.
std::uint64_t PlaceGrid::cellKey(std::int64_t x, std::int64_t y, std::int64_t z) {
    const auto part = [](std::int64_t v) {
        return static_cast<std::uint64_t>(v + kCellBias) & ((std::uint64_t{1} << 21) - 1);
    };
    return (part(x) << 42) | (part(y) << 21) | part(z);
}

PlaceGrid::Window PlaceGrid::windowFor(const Site& at, double radius) const {
    Window window;
    const double chord = widenedChord(radius);
    window.chordSquared = chord * chord;
    // The smallest cells still as wide as the chord; the largest when none is.
    window.level = &levels_.front();
    // levels_ runs largest first, so the last level that passes is the finest one; a 200 m chord
    // of about 3.14e-5 picks the level of about 3.9e-5.
    for (const Level& level : levels_) {
        if (level.cellSize >= chord) {
            window.level = &level;
        }
    }
    const double size = window.level->cellSize;
    const double v[3] = {at.x, at.y, at.z};
    for (int axis = 0; axis < 3; ++axis) {
        // Clamping to the bias range keeps every index within the 21 bits cellKey keeps.
        window.low[axis] =
            std::max(static_cast<std::int64_t>(std::floor((v[axis] - chord) / size)), -kCellBias);
        window.high[axis] = std::min(
            static_cast<std::int64_t>(std::floor((v[axis] + chord) / size)), kCellBias - 1);
    }
    // A radius far beyond the grid's would look through more cells than there are sites.
    const auto columns = static_cast<double>(window.high[0] - window.low[0] + 1) *
                         static_cast<double>(window.high[1] - window.low[1] + 1);
    // Only x by y columns are counted, since each column costs one binary search whatever its z
    // span.
    window.everything = columns > static_cast<double>(sites_.size());
    return window;
}

std::pair<std::size_t, std::size_t> PlaceGrid::run(const Level& level, std::uint64_t from,
                                                   std::uint64_t to) {
    // The run is inclusive of `to`: a binary search for its start, then a walk over the keys of
    // the column.
    const auto begin = std::lower_bound(level.keys.begin(), level.keys.end(), from);
    auto end = begin;
    while (end != level.keys.end() && *end <= to) {
        ++end;
    }
    return {static_cast<std::size_t>(begin - level.keys.begin()),
            static_cast<std::size_t>(end - level.keys.begin())};
}

std::vector<PlaceGrid::Near> PlaceGrid::sitesNear(std::int32_t site, double radius) const {
    std::vector<Near> found;
    forEachSiteNear(site, radius, [&](std::int32_t t, double metres) {
        // The site itself comes back at 0 from forEachSiteNear and is left out here.
        if (t != site) {
            found.push_back({t, metres});
        }
    });
    std::sort(found.begin(), found.end(), [](const Near& a, const Near& b) {
        return a.metres != b.metres ? a.metres < b.metres : a.site < b.site;
    });
    return found;
}

std::vector<PlaceGrid::PlaceNear> PlaceGrid::placesNear(std::size_t place, double radius) const {
    std::vector<PlaceNear> found;
    // A place that cannot be walked to has site -1, which forEachSiteNear turns away, so the
    // result is empty.
    const std::int32_t site = siteOf(place);
    forEachSiteNear(site, radius, [&](std::int32_t t, double metres) {
        for (const std::int32_t other : placesAt(t)) {
            if (static_cast<std::size_t>(other) != place) {
                found.push_back({other, metres});
            }
        }
    });
    std::sort(found.begin(), found.end(), [](const PlaceNear& a, const PlaceNear& b) {
        return a.metres != b.metres ? a.metres < b.metres : a.place < b.place;
    });
    return found;
}

} // namespace kavento::data
