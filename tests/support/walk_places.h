// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Places a known number of metres apart, for the tests of changes on foot: north of a base place
// along its meridian (so that the distance between two of them is exactly the difference of
// their offsets) or east along its parallel.

#include "data/network.h"
#include "data/walk_reach.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

namespace kavento::test {

inline constexpr double kBaseLatitude = 51.5;
inline constexpr double kBaseLongitude = -0.1;

inline data::StopPlace placeAt(double north, double east = 0, std::string stopId = {}) {
    constexpr double kDegrees = 180 / std::numbers::pi;
    data::StopPlace place;
    place.latitude = kBaseLatitude + north / data::kEarthRadiusMetres * kDegrees;
    place.longitude =
        kBaseLongitude +
        east / (data::kEarthRadiusMetres * std::cos(kBaseLatitude / kDegrees)) * kDegrees;
    place.stopId = std::move(stopId);
    return place;
}

// The stop_lat,stop_lon fields of a feed's stops.txt for that place.
inline std::string feedCoordinates(double north, double east = 0) {
    const data::StopPlace place = placeAt(north, east);
    char text[64];
    std::snprintf(text, sizeof text, "%.9f,%.9f", place.latitude, place.longitude);
    return text;
}

} // namespace kavento::test
