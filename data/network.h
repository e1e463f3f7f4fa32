// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/walk_reach.h"

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavento::data {

// The figures of the built-in network: lines 1..321 and the 1514 names of the stop list.
inline constexpr int kLineCount = 321;
inline constexpr int kStationCount = 1514;
// The built-in stop list is followed by three empty entries that the completion lists for an
// empty text (the slots past the last name that its scan reaches).
inline constexpr int kBuiltinEmptyEntries = 3;

// The separator that follows every stop of a stop sequence, and the line name of a route row.
inline constexpr char16_t kStopSeparator = u'>';

// Where one stop of a line stands, and which stop of its feed it is.
struct StopPlace {
    double latitude = std::nan("");
    double longitude = std::nan("");
    // The feed's stop_id; empty for the built-in network.
    std::string stopId;

    bool known() const { return !std::isnan(latitude) && !std::isnan(longitude); }
};

// A whole network as the program knows it: for every line its name and stop sequence, and one
// stop list. Lines are identified by their index 1..lineCount(); slot 0 is never filled. Read
// only once loaded.
struct Network {
    // linestops[i] holds the route row of line i until the split, its stop sequence after it.
    std::vector<std::u16string> linestops{std::u16string()};
    std::vector<std::u16string> linename{std::u16string()};
    std::vector<std::u16string> stationlist;
    // The empty entries the completion lists after the names.
    int emptyEntries = 0;
    // Per line (slot 0 empty) and per stop along it, in the order of its stop sequence; empty
    // for a line whose places are not known at all.
    std::vector<std::vector<StopPlace>> places{std::vector<StopPlace>()};
    // What the map calls the network (the agency's name, for a feed); empty for the built-in
    // network, whose map carries its own title.
    std::u16string title;
    // The pairs of stop_ids between which the feed's transfers.txt offers a change.
    std::vector<std::pair<std::string, std::string>> transferLinks;
    // The stops within reach of each other on foot, once found (see walk_reach.h).
    WalkReach reach;

    int lineCount() const { return static_cast<int>(linename.size()) - 1; }
    int stationCount() const { return static_cast<int>(stationlist.size()); }

    // Out-of-range indexes read as the empty text, as unfilled slots do.
    std::u16string_view lineName(int i) const {
        return i >= 1 && i <= lineCount() ? std::u16string_view(linename[i])
                                          : std::u16string_view();
    }
    std::u16string_view lineStops(int i) const {
        return i >= 1 && i <= lineCount() ? std::u16string_view(linestops[i])
                                          : std::u16string_view();
    }
    std::u16string_view station(int k) const {
        return k >= 0 && k < stationCount() ? std::u16string_view(stationlist[k])
                                            : std::u16string_view();
    }

    // Adds line lineCount() + 1.
    void addLine(std::u16string name, std::u16string stops, std::vector<StopPlace> where = {});
};

// Splits one route row at its first '>': the name is what stands before it, the stop
// sequence what follows it (the other separators stay). A row without '>' gives an empty
// name and keeps the whole row as its sequence.
void splitRouteRow(std::u16string_view row, std::u16string& name, std::u16string& stops);

// The start-up load of route rows and a stop list: `rows` become lines 1.., each split into its
// name and stop sequence, `names` the stop list, followed by the three empty completion entries
// of the built-in stop list.
void loadroutes(Network& table, std::span<const std::u16string_view> rows,
                std::span<const std::u16string_view> names);

// The same load from the built-in network.
void loadroutes(Network& table);

// Gives every stop of the built-in network loaded in `table` its place: the table's kilometres
// east and north of the old city centre, turned into degrees about that centre on the sphere of
// the walking distances, so that the distance between two stops is what the map shows.
void placeBuiltinStops(Network& table);
// Where the kilometres of the built-in network's places are counted from.
inline constexpr double kBuiltinCentreLatitude = 23.1291;
inline constexpr double kBuiltinCentreLongitude = 113.2644;

// The number of stops of a stop sequence: one per separator.
int stopCount(std::u16string_view stops);

// The stops of a stop sequence, each the text before its separator; text after the last
// separator is no stop.
std::vector<std::u16string_view> splitStops(std::u16string_view stops);

} // namespace kavento::data
