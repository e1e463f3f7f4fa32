// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/network.h"

#include "data/builtin_network.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <numbers>
#include <utility>

namespace kavento::data {

void Network::addLine(std::u16string name, std::u16string stops, std::vector<StopPlace> where) {
    linename.push_back(std::move(name));
    linestops.push_back(std::move(stops));
    places.push_back(std::move(where));
}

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

void loadroutes(Network& table, std::span<const std::u16string_view> rows,
                std::span<const std::u16string_view> names) {
    table = Network();
    table.linename.reserve(rows.size() + 1);
    table.linestops.reserve(rows.size() + 1);
    table.places.reserve(rows.size() + 1);
    for (const std::u16string_view row : rows) {
        std::u16string name;
        std::u16string stops;
        splitRouteRow(row, name, stops);
        table.addLine(std::move(name), std::move(stops));
    }
    table.stationlist.assign(names.begin(), names.end());
    table.emptyEntries = kBuiltinEmptyEntries;
}

void loadroutes(Network& table) {
    loadroutes(table, builtinRouteRows(), builtinStationNames());
}

void placeBuiltinStops(Network& table) {
    std::map<std::pair<std::u16string_view, int>, const BuiltinPlace*> where;
    for (const BuiltinPlace& place : builtinPlaces()) {
        where.emplace(std::pair{place.name, place.line}, &place);
    }
    // Kilometres on the sphere's surface: north along the centre's meridian, east along the
    // stop's own parallel, so that a short walk in any direction is as long as on the map.
    constexpr double kDegrees = 180 / std::numbers::pi;
    for (int i = 1; i <= table.lineCount(); ++i) {
        std::vector<StopPlace>& places = table.places[static_cast<std::size_t>(i)];
        places.clear();
        for (const std::u16string_view stop : splitStops(table.linestops[i])) {
            auto found = where.find({stop, i});
            if (found == where.end()) {
                found = where.find({stop, 0});
            }
            StopPlace place;
            if (found != where.end()) {
                place.latitude = kBuiltinCentreLatitude +
                                 found->second->north * 1000 / kEarthRadiusMetres * kDegrees;
                place.longitude = kBuiltinCentreLongitude +
                                  found->second->east * 1000 /
                                      (kEarthRadiusMetres * std::cos(place.latitude / kDegrees)) *
                                      kDegrees;
            }
            places.push_back(std::move(place));
        }
    }
}

int stopCount(std::u16string_view stops) {
    // Four units at a time: a large network's stop sequences run to megabytes, and they are
    // counted whenever a cached one is opened. A unit equal to the separator is a zero lane of
    // `x`; the sum sets a lane's top bit for any lane that is not zero, so the lanes whose top
    // bit stays clear are the separators, exactly. Their bits, moved to each lane's foot, are
    // added up by one multiplication (the machine need not count bits itself).
    constexpr std::uint64_t kLow = 0x7FFF7FFF7FFF7FFFULL;
    constexpr std::uint64_t kLanes = 0x0001000100010001ULL;
    constexpr std::uint64_t kSeparators = kLanes * kStopSeparator;
    std::size_t count = 0;
    std::size_t p = 0;
    for (; p + 4 <= stops.size(); p += 4) {
        std::uint64_t units;
        std::memcpy(&units, stops.data() + p, sizeof units);
        const std::uint64_t x = units ^ kSeparators;
        const std::uint64_t separators = (~(((x & kLow) + kLow) | x | kLow)) >> 15;
        count += static_cast<std::size_t>((separators * kLanes) >> 48);
    }
    for (; p < stops.size(); ++p) {
        count += stops[p] == kStopSeparator ? 1 : 0;
    }
    return static_cast<int>(count);
}

std::vector<std::u16string_view> splitStops(std::u16string_view stops) {
    std::vector<std::u16string_view> out;
    std::size_t begin = 0;
    for (std::size_t p = 0; p < stops.size(); ++p) {
        if (stops[p] == kStopSeparator) {
            out.push_back(stops.substr(begin, p - begin));
            begin = p + 1;
        }
    }
    return out;
}

} // namespace kavento::data
