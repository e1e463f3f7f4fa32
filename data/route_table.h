#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace kavento::data {

// Lines are identified by their index 1..321. The count is a constant of the program:
// every loop over lines runs over it and never derives it from the data.
inline constexpr int kLineCount = 321;
// The 1514 names of the stop list, in slots 0..1513.
inline constexpr int kStationCount = 1514;
// Capacities of the three arrays: slots 0..400 and 0..1600.
inline constexpr int kLineSlots = 401;
inline constexpr int kStationSlots = 1601;

// The separator that follows every stop of a stop sequence, and the line name of a route row.
inline constexpr char16_t kStopSeparator = u'>';

// The whole network as the program knows it. Slots nothing filled hold the empty text.
// linestops(i) holds the route row of line i until the split, its stop sequence after it.
struct RouteTable {
    std::array<std::u16string, kLineSlots> linestops;
    std::array<std::u16string, kLineSlots> linename;
    std::array<std::u16string, kStationSlots> stationlist;
};

// Splits one route row at its first '>': the name is what stands before it, the stop
// sequence what follows it (the other separators stay). A row without '>' gives an empty
// name and keeps the whole row as its sequence.
void splitRouteRow(std::u16string_view row, std::u16string& name, std::u16string& stops);

// The start-up load: copies `rows` into linestops(1..) and `names` into stationlist(0..),
// then splits lines 1..kLineCount. Rows or names beyond the capacity are not copied.
void loadroutes(RouteTable& table, std::span<const std::u16string_view> rows,
                std::span<const std::u16string_view> names);

// The same load from the built-in network.
void loadroutes(RouteTable& table);

// The number of stops of a stop sequence: one per separator.
int stopCount(std::u16string_view stops);

} // namespace kavento::data
