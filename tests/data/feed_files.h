// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A small feed of our own, written as a transit agency might: a byte-order mark, columns in any
// order, unknown columns, quoted fields with commas, quotes and a line break, blanks around
// fields, ">" in a name, both directions, a tie between trips, trips whose rows are out of order.

#include <functional>
#include <map>
#include <string>

namespace kavento::data::test {

using FeedFiles = std::map<std::string, std::string, std::less<>>;

inline FeedFiles smallFeed() {
    FeedFiles files;
    files["agency.txt"] = "agency_id,agency_name,agency_url,agency_timezone\n"
                          "H,Harbour Transit,https://example.invalid/,Europe/London\n";
    files["routes.txt"] = "\xEF\xBB\xBFroute_long_name,route_id,route_type,route_short_name\n"
                          "Main Street,R1,3, 1 \n"
                          "Harbour Loop,R2,3,\n"
                          ",R3,3,\n"
                          ",R4,3,\n"
                          "Night,R5,3,\"夜 1\"\n";
    files["stops.txt"] = "stop_id,stop_name,stop_lat,stop_lon\n"
                         "N,  North Gate ,51.5,-0.25\n"
                         "M,\"Market, \"\"Old\"\" Square\",51.51,-0.24\n"
                         "D,Dock>Pier,,\n"
                         "P,Dock>Pier,51.52,-0.22\n"
                         "L,\"Lake\nView\",51.53,-0.21\n";
    files["trips.txt"] = "route_id,trip_id,direction_id\r\n"
                         "R1,T1,0\r\n"
                         "R1,T0,0\r\n"
                         "R1,T2,1\r\n"
                         "R1,T3,1\r\n"
                         "R1,T4,\r\n"
                         "R2,T5,7\r\n"
                         "R4,T6,1\r\n"
                         "R5,T7,0\r\n";
    files["stop_times.txt"] = "trip_id,arrival_time,stop_id,stop_sequence\n"
                              "T1,,N,1\n"
                              "T1,,D,30\n"
                              "T1,,M,20\n"
                              "T0,,N,1\n"
                              "T0,,M,2\n"
                              "T2,,D,1\n"
                              "T2,,M,2\n"
                              "T2,,N,3\n"
                              "T3,,N,1\n"
                              "T3,,M,2\n"
                              "T3,,D,3\n"
                              "T4,,N,1\n"
                              "T5,,D,1\n"
                              "T5,,P,2\n"
                              "T5,,L,3\n"
                              "T5,,D,4\n"
                              "T6,,L,1\n"
                              "T6,,N,2\n"
                              "T7,,N,1\n"
                              "T7,,D,2\n";
    files["shapes.txt"] = "shape_id,shape_pt_lat\nS,\"unread\n";
    return files;
}

} // namespace kavento::data::test
