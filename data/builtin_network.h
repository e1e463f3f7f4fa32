#pragma once

#include <span>
#include <string_view>

namespace kavento::data {

// The network compiled into the program from data/network.tsv, in load order:
// the 321 route rows of lines 1..321 and the 1514 names of the stop list.
std::span<const std::u16string_view> builtinRouteRows();
std::span<const std::u16string_view> builtinStationNames();

} // namespace kavento::data
