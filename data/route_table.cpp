/*
 * Fills a RouteTable at start-up from route rows and station names, then splits each row into a
 * line name and its stop sequence. The copy steps place rows in linestops[1..] and names in
 * stationlist[0..], and the split step then overwrites linestops with the sequences, so a line's
 * slot holds a row only while loadroutes runs.
 */
#include "data/route_table.h"

#include "data/builtin_network.h"

#include <algorithm>
#include <cstddef>

namespace kavento::data {

// With row u"Red>A>B>", j is 3, so the name becomes u"Red" and the stops u"A>B>", which stopCount
// counts as 2.
void splitRouteRow(std::u16string_view row, std::u16string& name, std::u16string& stops) {
    const std::size_t j = row.find(kStopSeparator);
    if (j == std::u16string_view::npos) {
        name.clear();
        stops.assign(row);
        return;
    }
    name.assign(row.substr(0, j));
    stops.assign(row.substr(j + 1));
}

void loadroutes(RouteTable& table, std::span<const std::u16string_view> rows,
                std::span<const std::u16string_view> names) {
    // Row i goes to slot i + 1, so at most 400 rows fit in slots 1..400, and slot 0 of linestops
    // stays empty.
    const std::size_t rowCount = std::min<std::size_t>(rows.size(), kLineSlots - 1);
    for (std::size_t i = 0; i < rowCount; ++i) {
        table.linestops[i + 1].assign(rows[i]);
    }
    const std::size_t nameCount = std::min<std::size_t>(names.size(), kStationSlots);
    for (std::size_t k = 0; k < nameCount; ++k) {
        table.stationlist[k].assign(names[k]);
    }
    for (int i = 1; i <= kLineCount; ++i) {
        // The row is moved out first because splitRouteRow writes the sequence back into
        // table.linestops[i], which must not be the string it is reading from.
        const std::u16string row = std::move(table.linestops[i]);
        splitRouteRow(row, table.linename[i], table.linestops[i]);
    }
}

void loadroutes(RouteTable& table) {
    loadroutes(table, builtinRouteRows(), builtinStationNames());
}

int stopCount(std::u16string_view stops) {
    return static_cast<int>(std::count(stops.begin(), stops.end(), kStopSeparator));
}

} // namespace kavento::data
