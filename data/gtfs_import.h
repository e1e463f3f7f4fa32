// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Turns a transit feed (GTFS) into a Network by fixed rules, so that every machine makes the same
// network of the same feed:
// - lines: the routes in routes.txt order; per route its trips of direction_id "0", then "1",
//   then any other value, each direction one line; a direction without trips, or whose trips
//   have no stops, gives none;
// - a line's stops: those of the trip of its route and direction with the most stop_times rows
//   (the first in trips.txt order on a tie), in ascending stop_sequence, each by its stop_name
//   with blanks around it removed and '>' written '＞'; a name equal to the one before it is
//   dropped;
// - its name: route_short_name, else route_long_name, else route_id;
// - the stop list: every distinct stop name in order of first appearance along the lines;
// - the changes on foot: transfers.txt's pairs of stops (but for transfer_type 3); the stops
//   within a walk of each other are found when a walk is asked for (walk_reach.h).
// stop_times.txt is read as a stream, never held whole.

#include "data/feed_source.h"
#include "data/network.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kavento::data {

// What is wrong with a feed: the file, the line (0: the file as a whole) and what.
struct FeedError {
    std::string file;
    std::uint64_t line = 0;
    std::string what;

    std::string text() const;
};

struct ImportProgress {
    std::string_view file; // the file being read
    std::uint64_t done = 0;
    std::uint64_t total = 0; // 0 when not known
};

// Called now and then while a feed is read; returning false cancels the import.
using ProgressCallback = std::function<bool(const ImportProgress&)>;

struct ImportResult {
    std::optional<Network> network;
    std::optional<FeedError> error; // set when the feed could not be read
    bool cancelled = false;
};

// Never throws for a bad feed and never aborts: any input gives a network or an error.
ImportResult importGtfs(FeedSource& feed, const ProgressCallback& progress = {});

} // namespace kavento::data
