// SPDX-License-Identifier: GPL-3.0-or-later
#include "query/stop_list_text.h"

#include "data/network.h"
#include "query/text_search.h"

#include <limits>

namespace kavento::query {

// Clears the old text first, so a false return leaves the list empty and unusable rather than
// holding the previous names.
bool StopListText::assign(std::span<const std::u16string> names) {
    text_.clear();
    starts_.clear();
    usable_ = false;
    std::size_t size = 0;
    for (const std::u16string& name : names) {
        // A name holding the separator would look like two names in the joined text, and the
        // indices reported for hits would no longer line up with the names.
        if (name.find(data::kStopSeparator) != std::u16string::npos) {
            return false;
        }
        size += name.size() + 1;
    }
    // Positions are kept as 32-bit values. Each name costs its length plus one separator, so names
    // "ab" and "c" need 5 units.
    if (size > std::numeric_limits<std::uint32_t>::max()) {
        return false;
    }
    text_.reserve(size);
    starts_.reserve(names.size() + 1);
    for (const std::u16string& name : names) {
        starts_.push_back(static_cast<std::uint32_t>(text_.size()));
        text_.append(name);
        text_.push_back(data::kStopSeparator);
    }
    // The closing entry lets name k end at starts_[k + 1] for the last name too. With "ab" and "c"
    // the starts are 0, 3, 5.
    starts_.push_back(static_cast<std::uint32_t>(text_.size()));
    usable_ = true;
    return true;
}

void StopListText::forEachContaining(std::u16string_view text,
                                     const std::function<void(std::size_t)>& found) const {
    if (!usable_ || text.empty()) {
        return;
    }
    const std::u16string_view all(text_);
    std::size_t name = 0;
    std::size_t from = 0;
    const std::size_t names = nameCount();
    while (name < names) {
        // Searches from the start of the current name on, so earlier names are never looked at
        // again.
        const std::size_t hit = findText(all.substr(from), text);
        if (hit == std::u16string_view::npos) {
            return;
        }
        const std::size_t at = from + hit;
        // The hit lies at or after starts_[name], so this walks forward to the name whose span
        // holds it.
        while (starts_[name + 1] <= at) {
            ++name;
        }
        // The first occurrence from here belongs to this name unless it runs over its end; no
        // later one in the same name could end before it does.
        if (at + text.size() < starts_[name + 1]) {
            found(name);
        }
        // Jumps to the next name's start, so each name is reported at most once and in ascending
        // order.
        from = starts_[++name];
    }
}

} // namespace kavento::query
