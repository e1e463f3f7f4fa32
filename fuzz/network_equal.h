// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whether two networks hold the same lines, stops, places, title and transfer links (coordinates
// compared bit for bit, so that unknown ones compare equal). The changes on foot are found from
// these, and are not compared.

#include "data/network.h"

#include <cstring>

namespace kavento::fuzz {

inline bool sameCoordinate(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

inline bool sameNetwork(const data::Network& a, const data::Network& b) {
    if (a.linestops != b.linestops || a.linename != b.linename || a.stationlist != b.stationlist ||
        a.emptyEntries != b.emptyEntries || a.title != b.title ||
        a.transferLinks != b.transferLinks || a.places.size() != b.places.size()) {
        return false;
    }
    for (std::size_t line = 0; line < a.places.size(); ++line) {
        if (a.places[line].size() != b.places[line].size()) {
            return false;
        }
        for (std::size_t stop = 0; stop < a.places[line].size(); ++stop) {
            const data::StopPlace& p = a.places[line][stop];
            const data::StopPlace& q = b.places[line][stop];
            if (!sameCoordinate(p.latitude, q.latitude) ||
                !sameCoordinate(p.longitude, q.longitude) || p.stopId != q.stopId) {
                return false;
            }
        }
    }
    return true;
}

} // namespace kavento::fuzz
