// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string_view>

namespace kavento::data {

// The network compiled into the program from data/network.tsv, in load order:
// the 321 route rows of lines 1..321 and the 1514 names of the stop list.
std::span<const std::u16string_view> builtinRouteRows();
std::span<const std::u16string_view> builtinStationNames();

// Where a stop name stands, in kilometres east and north of the old city centre; `line` is 0 for
// the name's place on every line, or the one line whose stop of that name stands here instead.
struct BuiltinPlace {
    std::u16string_view name;
    double east;
    double north;
    int line;
};

// The table's places, in its order.
std::span<const BuiltinPlace> builtinPlaces();

} // namespace kavento::data
