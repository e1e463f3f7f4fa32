// SPDX-License-Identifier: GPL-3.0-or-later
#include "query/stop_index.h"

#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <utility>

namespace kavento::query {

namespace {

// Substrings looked up while indexing; past this the names are left unindexed (only names of
// thousands of characters get there).
constexpr std::size_t kLookupBudget = std::size_t{1} << 26;

} // namespace

// Builds every table at construction; the spans handed out later point into the vectors filled
// here.
StopIndex::StopIndex(const data::Network& network) {
    build(network);
}

// Gives the ids of a line's stops in order, one per piece that ends in a separator. Lines below 1
// or above the network's count give an empty span, since lineStart_ holds lineCount + 2 offsets.
std::span<const std::int32_t> StopIndex::stopsOf(int line) const {
    if (line < 1 || static_cast<std::size_t>(line) + 1 >= lineStart_.size()) {
        return {};
    }
    return std::span<const std::int32_t>(lineStops_)
        .subspan(lineStart_[line], lineStart_[line + 1] - lineStart_[line]);
}

// Gives the lines, ascending and once each, on which some piece contains the name as a substring;
// for the empty name that is every line. An id outside names_ gives an empty span.
std::span<const std::int32_t> StopIndex::linesContaining(std::int32_t name) const {
    if (name < 0 || static_cast<std::size_t>(name) >= names_.size()) {
        return {};
    }
    return std::span<const std::int32_t>(containing_)
        .subspan(containingStart_[name], containingStart_[name + 1] - containingStart_[name]);
}

// Gives the names held on a line, sorted by id with one entry each, which findName's binary search
// relies on.
std::span<const StopIndex::NameOnLine> StopIndex::namesIn(int line) const {
    if (line < 1 || static_cast<std::size_t>(line) + 1 >= lineNamesStart_.size()) {
        return {};
    }
    return std::span<const NameOnLine>(lineNames_)
        .subspan(lineNamesStart_[line], lineNamesStart_[line + 1] - lineNamesStart_[line]);
}

namespace {

const StopIndex::NameOnLine* findName(std::span<const StopIndex::NameOnLine> names,
                                      std::int32_t name) {
    // lower_bound needs the entries ordered by name, which the sort per line in build provides.
    const auto found = std::lower_bound(names.begin(), names.end(), name,
                                        [](const StopIndex::NameOnLine& entry,
                                           std::int32_t wanted) { return entry.name < wanted; });
    return found != names.end() && found->name == name ? &*found : nullptr;
}

} // namespace

bool StopIndex::occursIn(int line, std::int32_t name) const {
    return findName(namesIn(line), name) != nullptr;
}

// Returns 0 both when the name is absent and when only the text after the last separator holds it,
// so this value alone cannot tell the two apart.
int StopIndex::lastStopContaining(int line, std::int32_t name) const {
    const NameOnLine* found = findName(namesIn(line), name);
    return found != nullptr ? found->lastStop : 0;
}

void StopIndex::build(const data::Network& network) {
    const int lines = network.lineCount();
    std::unordered_map<std::u16string_view, std::int32_t> ids;
    // Ids are handed out in first-seen order, so names_[id] is the text of that id.
    const auto idOf = [&](std::u16string_view text) {
        const auto [it, inserted] = ids.try_emplace(text, static_cast<std::int32_t>(names_.size()));
        if (inserted) {
            names_.push_back(text);
        }
        return it->second;
    };

    // Every piece of every sequence, with the line it belongs to (lines ascending).
    std::vector<std::pair<std::int32_t, std::int32_t>> pieces;
    // Offsets are indexed by line number: slot 0 is unused and slot lines+1 closes the last line,
    // so a line's stops are lineStops_[lineStart_[line], lineStart_[line+1]).
    lineStart_.assign(static_cast<std::size_t>(lines) + 2, 0);
    for (int line = 1; line <= lines; ++line) {
        lineStart_[line] = static_cast<std::uint32_t>(lineStops_.size());
        const std::u16string_view stops = network.lineStops(line);
        std::size_t begin = 0;
        // For example, a sequence A, separator, B, separator, CD gives stops A and B and pieces A,
        // B and CD. Two separators in a row give the empty name as a stop.
        for (std::size_t p = 0; p < stops.size(); ++p) {
            if (stops[p] == data::kStopSeparator) {
                const std::int32_t id = idOf(stops.substr(begin, p - begin));
                lineStops_.push_back(id);
                pieces.emplace_back(id, line);
                begin = p + 1;
            }
        }
        // The trailing text becomes a piece, searched for substrings, but not a stop, so it adds
        // nothing to lineStops_.
        if (begin < stops.size()) {
            pieces.emplace_back(idOf(stops.substr(begin)), line);
        }
    }
    lineStart_[static_cast<std::size_t>(lines) + 1] = static_cast<std::uint32_t>(lineStops_.size());

    const std::size_t nameCount = names_.size();
    // The lines on which each name is a piece, ascending and once each.
    std::vector<std::uint32_t> withStart(nameCount + 1, 0);
    // Pieces come in ascending line order, so comparing with the last line recorded for the name
    // counts each line once. 0 serves as "none" because lines start at 1.
    std::vector<std::int32_t> lastLine(nameCount, 0);
    for (const auto& [id, line] : pieces) {
        if (lastLine[id] != line) {
            lastLine[id] = line;
            ++withStart[id + 1];
        }
    }
    // Prefix sums turn the counts into offsets: the lines of name id are with[withStart[id],
    // withStart[id+1]).
    for (std::size_t i = 0; i < nameCount; ++i) {
        withStart[i + 1] += withStart[i];
    }
    std::vector<std::int32_t> with(withStart.back());
    {
        // A second pass over the same pieces, with the same check on the last line, writes each
        // line at its name's next free slot.
        std::vector<std::uint32_t> fill(withStart.begin(), withStart.end() - 1);
        std::fill(lastLine.begin(), lastLine.end(), 0);
        for (const auto& [id, line] : pieces) {
            if (lastLine[id] != line) {
                lastLine[id] = line;
                with[fill[id]++] = line;
            }
        }
    }

    // Which names contain which: every substring of a name, of a length some name has, is
    // looked up among the names.
    std::size_t longest = 0;
    for (const std::u16string_view name : names_) {
        longest = std::max(longest, name.size());
    }
    std::vector<std::size_t> lengths;
    {
        // Only lengths that some name has are tried, since a substring can equal a name only at
        // that name's length. Length 0 is never tried, so the empty name is handled separately
        // below.
        std::vector<bool> present(longest + 1, false);
        for (const std::u16string_view name : names_) {
            present[name.size()] = true;
        }
        for (std::size_t length = 1; length <= longest; ++length) {
            if (present[length]) {
                lengths.push_back(length);
            }
        }
    }
    std::vector<std::pair<std::int32_t, std::int32_t>> contained; // (inner, outer)
    std::vector<std::int32_t> seenFor(nameCount, -1);
    std::size_t lookups = 0;
    for (std::size_t t = 0; t < nameCount; ++t) {
        const std::u16string_view outer = names_[t];
        for (const std::size_t length : lengths) {
            if (length > outer.size()) {
                break;
            }
            // The cost of this length is added before its scan. Once the total passes
            // kLookupBudget, the build stops here, leaving usable_ false and the containment
            // tables unfilled.
            lookups += outer.size() - length + 1;
            if (lookups > kLookupBudget) {
                return;
            }
            for (std::size_t at = 0; at + length <= outer.size(); ++at) {
                const auto found = ids.find(outer.substr(at, length));
                // seenFor holds the last outer that listed each inner, so a name found at several
                // places in one outer is paired once. Every nonempty name pairs with itself at
                // full length.
                if (found != ids.end() && seenFor[found->second] != static_cast<std::int32_t>(t)) {
                    seenFor[found->second] = static_cast<std::int32_t>(t);
                    contained.emplace_back(found->second, static_cast<std::int32_t>(t));
                }
            }
        }
    }
    // Sorting by (inner, outer) groups each inner's outers, so the loop below walks contained
    // once, with next.
    std::sort(contained.begin(), contained.end());

    // Each name's lines: those of every name that contains it. The empty name occurs in every
    // sequence, even an empty one.
    containingStart_.assign(nameCount + 1, 0);
    std::vector<std::int32_t> stamp(static_cast<std::size_t>(lines) + 1, -1);
    std::vector<std::int32_t> gathered;
    std::size_t next = 0;
    for (std::size_t s = 0; s < nameCount; ++s) {
        gathered.clear();
        // The empty name is never an inner in contained, so it gets all lines here directly.
        if (names_[s].empty()) {
            for (int line = 1; line <= lines; ++line) {
                gathered.push_back(line);
            }
        }
        for (; next < contained.size() && contained[next].first == static_cast<std::int32_t>(s);
             ++next) {
            const std::int32_t outer = contained[next].second;
            for (std::uint32_t w = withStart[outer]; w < withStart[outer + 1]; ++w) {
                const std::int32_t line = with[w];
                // stamp keeps a line from being gathered twice across the several outers of name
                // s; the sort that follows puts the lines in ascending order.
                if (stamp[line] != static_cast<std::int32_t>(s)) {
                    stamp[line] = static_cast<std::int32_t>(s);
                    gathered.push_back(line);
                }
            }
        }
        std::sort(gathered.begin(), gathered.end());
        containing_.insert(containing_.end(), gathered.begin(), gathered.end());
        containingStart_[s + 1] = static_cast<std::uint32_t>(containing_.size());
    }

    // The same relation from the lines' side, with the last stop that holds each name: every
    // piece of a line gives the names inside it (by outer name), the stops numbered as they come
    // and the text after the last separator numbered 0.
    std::vector<std::uint32_t> innerStart(nameCount + 1, 0);
    // Regroups contained by outer, so that each piece of a line can list the names inside it.
    for (const auto& [inner, outer] : contained) {
        ++innerStart[static_cast<std::size_t>(outer) + 1];
    }
    for (std::size_t i = 0; i < nameCount; ++i) {
        innerStart[i + 1] += innerStart[i];
    }
    std::vector<std::int32_t> inners(contained.size());
    {
        std::vector<std::uint32_t> fill(innerStart.begin(), innerStart.end() - 1);
        for (const auto& [inner, outer] : contained) {
            inners[fill[outer]++] = inner;
        }
    }
    std::int32_t emptyName = -1;
    if (const auto empty = ids.find(std::u16string_view()); empty != ids.end()) {
        emptyName = empty->second;
    }
    lineNamesStart_.assign(static_cast<std::size_t>(lines) + 2, 0);
    std::vector<NameOnLine> onLine;
    std::size_t piece = 0;
    for (int line = 1; line <= lines; ++line) {
        lineNamesStart_[line] = static_cast<std::uint32_t>(lineNames_.size());
        onLine.clear();
        const std::uint32_t stops = lineStart_[line + 1] - lineStart_[line];
        std::int32_t number = 0;
        for (; piece < pieces.size() && pieces[piece].second == line; ++piece) {
            const std::int32_t outer = pieces[piece].first;
            // The pieces of a line come in order, its stops first; a piece past them is the text
            // after the last separator.
            number = number < static_cast<std::int32_t>(stops) ? number + 1 : 0;
            for (std::uint32_t i = innerStart[outer]; i < innerStart[outer + 1]; ++i) {
                onLine.push_back({inners[i], number});
            }
        }
        if (emptyName >= 0) {
            // The empty name is placed at the line's last stop number, which is 0 when the line
            // has no stops.
            onLine.push_back({emptyName, static_cast<std::int32_t>(stops)});
        }
        // Per name the highest number; the text after the last separator (0) never outranks a
        // stop.
        std::sort(onLine.begin(), onLine.end(), [](const NameOnLine& a, const NameOnLine& b) {
            return a.name != b.name ? a.name < b.name : a.lastStop > b.lastStop;
        });
        // After the sort, the first entry of each name carries its highest number; later entries
        // for the same name are dropped.
        for (std::size_t i = 0; i < onLine.size(); ++i) {
            if (i == 0 || onLine[i].name != onLine[i - 1].name) {
                lineNames_.push_back(onLine[i]);
            }
        }
    }
    lineNamesStart_[static_cast<std::size_t>(lines) + 1] =
        static_cast<std::uint32_t>(lineNames_.size());
    // Set only once every table is complete; the early return on the lookup budget leaves it
    // unset.
    usable_ = true;
}

} // namespace kavento::query
