#include "query/stop_index.h"

#include <algorithm>
#include <cstddef>

namespace kavento::query {

StopIndex::StopIndex(const data::RouteTable& table)
    : characterSlot_(0x10000, 0)
    , characterLines_(1) {
    for (int i = 1; i <= data::kLineCount; ++i) {
        allLines_.set(i);
        for (const char16_t c : table.linestops[i]) {
            std::uint32_t& slot = characterSlot_[c];
            if (slot == 0) {
                slot = static_cast<std::uint32_t>(characterLines_.size());
                characterLines_.emplace_back();
            }
            characterLines_[slot].set(i);
        }
    }

    // The lines on which each name stands as a whole stop. The text after the last separator is
    // searched like any stop, so it is indexed too.
    std::vector<LineSet> standsOn;
    std::vector<std::vector<std::uint32_t>> lineIds(data::kLineSlots);
    for (int i = 1; i <= data::kLineCount; ++i) {
        const std::u16string_view stops = table.linestops[i];
        std::size_t begin = 0;
        while (true) {
            const std::size_t end = stops.find(data::kStopSeparator, begin);
            const std::size_t stop = end == std::u16string_view::npos ? stops.size() : end;
            const std::uint32_t id = intern(stops.substr(begin, stop - begin));
            if (id >= standsOn.size()) {
                standsOn.resize(id + 1);
            }
            standsOn[id].set(i);
            lineIds[i].push_back(id);
            if (end == std::u16string_view::npos) {
                break;
            }
            begin = end + 1;
        }
    }

    // A name is contained in a sequence when it is a piece of one of its stops. Looking up every
    // piece of every name, of the lengths that names have, finds all such pairs.
    std::vector<std::size_t> lengths;
    for (const std::u16string_view name : names_) {
        if (!name.empty()) {
            lengths.push_back(name.size());
        }
    }
    std::sort(lengths.begin(), lengths.end());
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());

    containing_.assign(names_.size(), LineSet{});
    for (std::uint32_t whole = 0; whole < names_.size(); ++whole) {
        const std::u16string_view name = names_[whole];
        for (const std::size_t length : lengths) {
            if (length > name.size()) {
                break;
            }
            for (std::size_t at = 0; at + length <= name.size(); ++at) {
                const auto found = ids_.find(name.substr(at, length));
                if (found != ids_.end()) {
                    containing_[found->second] |= standsOn[whole];
                }
            }
        }
    }
    // The empty text is contained in every sequence.
    const auto empty = ids_.find(std::u16string_view{});
    if (empty != ids_.end()) {
        containing_[empty->second] = allLines_;
    }
    lineStops_.resize(data::kLineSlots);
    for (int i = 1; i <= data::kLineCount; ++i) {
        for (const std::uint32_t id : lineIds[i]) {
            lineStops_[i].push_back(&containing_[id]);
        }
    }
}

std::uint32_t StopIndex::intern(std::u16string_view name) {
    const auto [it, added] = ids_.try_emplace(name, static_cast<std::uint32_t>(names_.size()));
    if (added) {
        names_.push_back(name);
    }
    return it->second;
}

LineSet StopIndex::linesWithCharactersOf(std::u16string_view text) const {
    LineSet lines = allLines_;
    // A few characters narrow it enough; the substring search decides anyway.
    const std::size_t considered = std::min<std::size_t>(text.size(), 16);
    for (std::size_t i = 0; i < considered && lines.any(); ++i) {
        lines &= characterLines_[characterSlot_[text[i]]];
    }
    return lines;
}

std::span<const LineSet* const> StopIndex::stopsOfLine(int line) const {
    if (line < 1 || line > data::kLineCount) {
        return {};
    }
    return lineStops_[static_cast<std::size_t>(line)];
}

const LineSet* StopIndex::linesContaining(std::u16string_view name) const {
    const auto found = ids_.find(name);
    return found == ids_.end() ? nullptr : &containing_[found->second];
}

} // namespace kavento::query
