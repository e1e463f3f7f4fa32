// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A feed of a city laid out as a street grid, written as a city's agency writes one: numbered
// avenues run north and south, numbered streets east and west, a few long roads cut across.
// Every line names its stops after its own road first ("5 AV/W 57 ST" on the avenue's line,
// "W 57 ST/5 AV" on the street's), each direction stops on its own side of the road, so lines
// that cross at a corner share no stop name, only the pavement between their stops.

#include "tools/feedgen/synthetic_feed.h"

#include <cstdint>

namespace kavento::feedgen {

struct StreetGridSize {
    int avenues = 12;        // north-south, 270 m apart
    int streets = 180;       // east-west, 80 m apart
    int avenueLines = 11;    // lines along avenues
    int crosstownLines = 28; // lines along every few streets
    int diagonalLines = 4;   // long roads across the grid
    int streetsPerStop = 3;  // an avenue line stops at every third street
    int trips = 2;           // trips per line and direction
    std::uint64_t seed = 18;
};

void writeStreetGridFeed(const StreetGridSize& size, const FeedWriter& write);

} // namespace kavento::feedgen
