// SPDX-License-Identifier: GPL-3.0-or-later
// The grid over places: places at one spot as one site, and every question answered exactly as a
// look at every place would answer it, anywhere on earth and for any radius.

#include "data/walking/place_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace kavento::data {
namespace {

// Every place within `radius` of place `i` by a look at all of them, as the grid orders them.
std::vector<PlaceGrid::PlaceNear> everyPlaceNear(const std::vector<double>& latitudes,
                                                 const std::vector<double>& longitudes,
                                                 std::size_t i, double radius) {
    // This is the reference answer, found by looking at every place. An unwalkable origin gives
    // nothing, the origin and other unwalkable places are skipped, and the radius is inclusive.
    std::vector<PlaceGrid::PlaceNear> found;
    if (!walkablePlace(latitudes[i], longitudes[i])) {
        return found;
    }
    for (std::size_t j = 0; j < latitudes.size(); ++j) {
        if (j == i || !walkablePlace(latitudes[j], longitudes[j])) {
            continue;
        }
        const double metres =
            greatCircleMetres(latitudes[i], longitudes[i], latitudes[j], longitudes[j]);
        if (metres <= radius) {
            found.push_back({static_cast<std::int32_t>(j), metres});
        }
    }
    // Ties in distance, such as places at one spot, are broken by ascending place index.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.metres != b.metres ? a.metres < b.metres : a.place < b.place;
    });
    return found;
}

bool same(const std::vector<PlaceGrid::PlaceNear>& a, const std::vector<PlaceGrid::PlaceNear>& b) {
    // Distances are compared with ==, so the grid must report exactly what greatCircleMetres
    // gives.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.place == y.place && x.metres == y.metres;
    });
}

TEST(PlaceGridTest, PlacesAtOneSpotAreOneSiteAndUnwalkableOnesNone) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> latitudes = {10, 10.001, 10, nan, 0, 95, 10, -0.0};
    const std::vector<double> longitudes = {20, 20, 20, 20, 0, 20, 20, 1};
    // Places 0, 2 and 6 share a spot. Places 3 (NaN), 4 (0,0) and 5 (latitude 95) are expected to
    // be unwalkable, while -0.0 at place 7 is walkable.
    const PlaceGrid grid(latitudes, longitudes);
    // Unwalkable places still count as places; only the site count leaves them out.
    EXPECT_EQ(grid.placeCount(), 8u);
    EXPECT_EQ(grid.siteCount(), 3u);
    // Sites in the order of their first place; their places ascending.
    EXPECT_EQ(grid.siteOf(0), 0);
    EXPECT_EQ(grid.siteOf(1), 1);
    EXPECT_EQ(grid.siteOf(7), 2);
    const auto at = grid.placesAt(0);
    EXPECT_EQ(std::vector<std::int32_t>(at.begin(), at.end()),
              (std::vector<std::int32_t>{0, 2, 6}));
    // Index 8 is past the last place and also gives -1.
    for (const std::size_t nowhere : {3u, 4u, 5u, 8u}) {
        EXPECT_EQ(grid.siteOf(nowhere), -1) << nowhere;
    }
    EXPECT_TRUE(grid.placesAt(-1).empty());
    EXPECT_TRUE(grid.placesAt(3).empty());
    EXPECT_TRUE(grid.placesNear(3, 1e6).empty());

    // The places at one spot are each other's nearest, at 0; the site itself is no neighbour.
    const auto near = grid.placesNear(2, 200);
    ASSERT_EQ(near.size(), 3u);
    EXPECT_EQ(near[0].place, 0);
    EXPECT_EQ(near[1].place, 6);
    EXPECT_EQ(near[0].metres, 0);
    EXPECT_EQ(near[2].place, 1);
    // Within 200 m, site 0's only neighbour is site 1.
    EXPECT_EQ(grid.sitesNear(0, 200).size(), 1u);
    // A default grid answers an out-of-range place with an empty list.
    EXPECT_TRUE(PlaceGrid().placesNear(0, 100).empty());
}

TEST(PlaceGridTest, ACrowdAtOneSpotCostsItsSizeNotItsPairs) {
    constexpr std::size_t kCrowd = 20000;
    std::vector<double> latitudes(kCrowd, 23.1);
    std::vector<double> longitudes(kCrowd, 113.3);
    latitudes.push_back(23.1005); // 55 m north
    longitudes.push_back(113.3);
    const PlaceGrid grid(latitudes, longitudes);
    EXPECT_EQ(grid.siteCount(), 2u);
    std::size_t visits = 0;
    // The visits include site 0 itself at 0 m and the other site at its exact great-circle
    // distance. Two visits over 20001 places show that the crowd is handled as one site.
    grid.forEachSiteNear(0, 100, [&](std::int32_t site, double metres) {
        ++visits;
        EXPECT_EQ(metres, site == 0 ? 0 : greatCircleMetres(23.1, 113.3, 23.1005, 113.3));
    });
    EXPECT_EQ(visits, 2u);
    // Seen from the outlier, all 20000 crowd places lie within 100 m.
    EXPECT_EQ(grid.placesNear(kCrowd, 100).size(), kCrowd);
}

TEST(PlaceGridTest, AnswersAreThoseOfALookAtEveryPlaceAnywhereOnEarth) {
    // The seed is fixed, so every run checks the same places.
    std::mt19937_64 random(25);
    struct Area {
        double latitude;
        double longitude;
        double spreadDegrees;
    };
    // A city, the date line, both poles, and the whole earth.
    for (const Area& area : std::vector<Area>{{23.1, 113.3, 0.05},
                                              {-17, 179.995, 0.02},
                                              {89.995, 0, 0.01},
                                              {-89.99, 45, 0.02},
                                              {0, 0, 180}}) {
        std::uniform_real_distribution<double> offset(-area.spreadDegrees, area.spreadDegrees);
        std::vector<double> latitudes;
        std::vector<double> longitudes;
        for (int k = 0; k < 700; ++k) {
            // Latitudes are clamped to the poles and longitudes wrapped back into -180..180,
            // keeping every point valid near the edges.
            double latitude = std::clamp(area.latitude + offset(random), -90.0, 90.0);
            double longitude = area.longitude + offset(random);
            longitude = longitude > 180    ? longitude - 360
                        : longitude < -180 ? longitude + 360
                                           : longitude;
            if (k % 7 == 3 && k > 0) { // some at the very spot of another
                // k / 2 is below k, so the copied place already exists.
                latitude = latitudes[k / 2];
                longitude = longitudes[k / 2];
            }
            latitudes.push_back(latitude);
            longitudes.push_back(longitude);
        }
        const PlaceGrid grid(latitudes, longitudes, 2000);
        // Radii within every cell size, beyond the grid's, and none.
        for (const double radius : {0.0, 30.0, 200.0, 450.0, 1000.0, 2000.0, 7500.0, 3e7}) {
            // Every seventh place, 100 per area and radius, is checked against the reference. 3e7
            // m is more than half the earth's circumference, so that radius takes in every
            // walkable place.
            for (std::size_t i = 0; i < latitudes.size(); i += 7) {
                ASSERT_TRUE(same(grid.placesNear(i, radius),
                                 everyPlaceNear(latitudes, longitudes, i, radius)))
                    << area.latitude << "," << area.longitude << " radius " << radius << " place "
                    << i;
            }
        }
    }
}

TEST(PlaceGridTest, ManyThreadsAskAtOnce) {
    std::vector<double> latitudes;
    std::vector<double> longitudes;
    for (int k = 0; k < 1000; ++k) {
        latitudes.push_back(23.1 + 0.001 * (k % 32));
        longitudes.push_back(113.3 + 0.001 * (k / 32));
    }
    const PlaceGrid grid(latitudes, longitudes);
    std::vector<std::size_t> alone;
    // Answers computed on a single thread serve as the reference.
    for (std::size_t i = 0; i < latitudes.size(); ++i) {
        alone.push_back(grid.placesNear(i, 300).size());
    }
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        // Each thread writes only its own slot of wrong and uses the grid only through const
        // calls. Joining before the check makes every count visible.
        threads.emplace_back([&, t] {
            for (std::size_t i = 0; i < latitudes.size(); ++i) {
                wrong[t] += grid.placesNear(i, 300).size() != alone[i];
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(PlaceGridTest, ABuildCanBeCancelled) {
    const std::vector<double> latitudes(100, 10.0);
    const std::vector<double> longitudes(100, 10.0);
    // A predicate returning true cancels the build and gives no grid; returning false lets it
    // finish. The 100 places at one spot then form a single site.
    EXPECT_FALSE(PlaceGrid::build(latitudes, longitudes, 2000, [] { return true; }));
    const auto built = PlaceGrid::build(latitudes, longitudes, 2000, [] { return false; });
    ASSERT_TRUE(built);
    EXPECT_EQ(built->siteCount(), 1u);
}

} // namespace
} // namespace kavento::data
