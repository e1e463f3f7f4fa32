#pragma once

#include "data/route_table.h"

#include <bitset>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kavento::query {

using LineSet = std::bitset<data::kLineSlots>;

// For every stop name of the loaded route table, the lines 1..kLineCount whose stop sequence
// contains it as plain text. The transfer search asks this for each candidate stop instead of
// searching every destination line's sequence again; the answer is the same, since a stop name
// holds no ">" and so can only occur inside one stop of a sequence. Built once; the table must
// stay unchanged and alive while the index is used.
class StopIndex {
public:
    explicit StopIndex(const data::RouteTable& table);

    // The lines whose sequence contains `name`, or null when `name` is no stop of the table.
    const LineSet* linesContaining(std::u16string_view name) const;

private:
    std::uint32_t intern(std::u16string_view name);

    std::unordered_map<std::u16string_view, std::uint32_t> ids_;
    std::vector<std::u16string_view> names_;
    std::vector<LineSet> containing_;
};

} // namespace kavento::query
