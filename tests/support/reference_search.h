#pragma once

// The transfer search read straight from its rules, with none of the engine's shortcuts: the
// equivalence tests and the benchmarks hold the engine against it.

#include "data/network.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace kavento::test {

struct ReferenceSearch {
    std::vector<int> direct;
    std::vector<std::u16string> records;
};

inline std::vector<std::u16string_view> referenceStops(std::u16string_view sequence) {
    std::vector<std::u16string_view> stops;
    std::size_t begin = 0;
    for (std::size_t p = 0; p < sequence.size(); ++p) {
        if (sequence[p] == u'>') {
            stops.push_back(sequence.substr(begin, p - begin));
            begin = p + 1;
        }
    }
    return stops;
}

inline int referencePosition(std::u16string_view sequence, std::u16string_view text) {
    int position = 0;
    const std::vector<std::u16string_view> stops = referenceStops(sequence);
    for (std::size_t p = 0; p < stops.size(); ++p) {
        if (stops[p].find(text) != std::u16string_view::npos) {
            position = static_cast<int>(p) + 1;
        }
    }
    return position;
}

inline ReferenceSearch referenceSearch(const data::Network& table, std::u16string_view start,
                                       std::u16string_view destination) {
    ReferenceSearch result;
    std::vector<int> starts;
    std::vector<int> destinations;
    for (int i = 1; i <= table.lineCount(); ++i) {
        const std::u16string_view sequence = table.lineStops(i);
        const bool s = sequence.find(start) != std::u16string_view::npos;
        const bool d = sequence.find(destination) != std::u16string_view::npos;
        if (s && d) {
            result.direct.push_back(i);
        }
        if (s) {
            starts.push_back(i);
        }
        if (d) {
            destinations.push_back(i);
        }
    }
    if (!result.direct.empty()) {
        return result;
    }
    for (const int a : starts) {
        const std::u16string_view first = table.lineStops(a);
        for (const std::u16string_view stop : referenceStops(first)) {
            bool hit = false;
            for (const int b : destinations) {
                const std::u16string_view second = table.lineStops(b);
                if (second.find(stop) == std::u16string_view::npos) {
                    continue;
                }
                hit = true;
                const int n =
                    std::abs(referencePosition(first, start) - referencePosition(first, stop)) +
                    std::abs(referencePosition(second, destination) -
                             referencePosition(second, stop));
                const std::string fields =
                    std::to_string(n) + "," + std::to_string(a) + "," + std::to_string(b) + ",";
                result.records.push_back(std::u16string(fields.begin(), fields.end()) +
                                         std::u16string(stop) + u",");
            }
            if (hit) {
                break;
            }
        }
    }
    return result;
}

} // namespace kavento::test
