// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavento::query {

// The names of a stop list as one text, each followed by a separator that no name holds, so
// that the names containing a text are found in one pass over all of them rather than a search
// per name: a keystroke's completion runs over every name of the list.
class StopListText {
public:
    // Takes the names (which must outlive it); false when some name holds the separator, and
    // the list then cannot be searched this way.
    bool assign(std::span<const std::u16string> names);
    bool usable() const { return usable_; }
    std::size_t nameCount() const { return starts_.empty() ? 0 : starts_.size() - 1; }

    // Calls `found` with the index of every name that contains `text` (not empty), ascending.
    void forEachContaining(std::u16string_view text,
                           const std::function<void(std::size_t)>& found) const;

private:
    std::u16string text_;
    // Name k stands at text_[starts_[k] .. starts_[k + 1] - 1), its separator after it.
    std::vector<std::uint32_t> starts_;
    bool usable_ = false;
};

} // namespace kavento::query
