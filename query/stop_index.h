// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/network.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kavento::query {

// Which lines each stop name occurs in, worked out once for a network so that the transfer
// search need not search every destination line's sequence for every candidate stop.
//
// A name occurs in a line when a plain substring search of the line's stop sequence finds it.
// The names here are whole stops (texts between separators, so without '>'), so they can only
// occur inside one piece of a sequence: a stop, or the text after the last separator. The
// index therefore lists, for each name, the lines with a piece that contains it, and for each
// line the names that occur in it with the last of its stops that contains each (the count of
// stops ridden reads that position).
class StopIndex {
public:
    // A name that occurs in a line, and the number (from 1) of the line's last stop whose name
    // contains it; 0 when only the text after the line's last separator does.
    struct NameOnLine {
        std::int32_t name;
        std::int32_t lastStop;
    };

    // The network must outlive the index and stay unchanged.
    explicit StopIndex(const data::Network& network);

    // False when the network's names were too long to index in reasonable time; the engine
    // then searches the sequences as they stand.
    bool usable() const { return usable_; }

    // The name of each stop of `line`, in riding order (the split of its stop sequence).
    std::span<const std::int32_t> stopsOf(int line) const;
    // The lines, ascending, in whose stop sequence the name occurs.
    std::span<const std::int32_t> linesContaining(std::int32_t name) const;
    std::u16string_view nameText(std::int32_t name) const {
        return names_[static_cast<std::size_t>(name)];
    }
    // Whether `name` occurs in the stop sequence of `line`.
    bool occursIn(int line, std::int32_t name) const;
    // The names that occur in `line`, ascending by name.
    std::span<const NameOnLine> namesIn(int line) const;
    // The number (from 1) of the last stop of `line` whose name contains `name`; 0 when no stop's
    // does.
    int lastStopContaining(int line, std::int32_t name) const;
    std::size_t nameCount() const { return names_.size(); }

private:
    void build(const data::Network& network);

    bool usable_ = false;
    std::vector<std::u16string_view> names_;
    // stopsOf(line) = lineStops_[lineStart_[line] .. lineStart_[line + 1]).
    std::vector<std::uint32_t> lineStart_;
    std::vector<std::int32_t> lineStops_;
    std::vector<std::uint32_t> containingStart_;
    std::vector<std::int32_t> containing_;
    // namesIn(line) = lineNames_[lineNamesStart_[line] .. lineNamesStart_[line + 1]).
    std::vector<std::uint32_t> lineNamesStart_;
    std::vector<NameOnLine> lineNames_;
};

} // namespace kavento::query
