#pragma once

#include "data/route_table.h"

#include <bitset>
#include <cstdint>
#include <span>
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
    // The per-line answers point into the index itself.
    StopIndex(const StopIndex&) = delete;
    StopIndex& operator=(const StopIndex&) = delete;

    // The lines whose sequence contains `name`, or null when `name` is no stop of the table.
    const LineSet* linesContaining(std::u16string_view name) const;
    // The same for the stops of line `line` (1..kLineCount) in riding order: entry j answers for
    // the text before its (j+1)-th separator, the last entry for the text after the last one.
    std::span<const LineSet* const> stopsOfLine(int line) const;

    // The lines 1..kLineCount whose sequence holds every character of `text`: a superset of the
    // lines that contain the text, to spare most substring searches.
    LineSet linesWithCharactersOf(std::u16string_view text) const;

private:
    std::uint32_t intern(std::u16string_view name);

    std::unordered_map<std::u16string_view, std::uint32_t> ids_;
    std::vector<std::u16string_view> names_;
    std::vector<LineSet> containing_;
    std::vector<std::vector<const LineSet*>> lineStops_;
    // Per UTF-16 unit, the slot in characterLines_ of the lines holding it (0: none).
    std::vector<std::uint32_t> characterSlot_;
    std::vector<LineSet> characterLines_;
    LineSet allLines_;
};

} // namespace kavento::query
