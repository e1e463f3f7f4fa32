// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kavento::headtitle {

// The panel convention: a host control whose Tag begins with the HeadTitle's own Tag is the
// panel of a title, and the rest of its Tag is that title's index.

// Whether `tag` begins with `prefix`, unit by unit and case-sensitive. An empty prefix
// matches nothing: otherwise every control of the host would count as a panel.
bool isPanelTag(std::u16string_view tag, std::u16string_view prefix);

// The title index written in the rest of a panel's Tag, read the way the host's language reads
// a number from text: blanks, tabs and line feeds anywhere are ignored, an optional sign,
// decimal digits with an optional fraction and exponent, stopping at the first character that
// cannot continue the number; a rest that does not begin with a number reads 0. The value is
// rounded to an integer, halves to the even neighbour ("2.5" is title 2). Nullopt when it lies
// outside the 16-bit range: such a panel belongs to no title.
std::optional<std::int16_t> panelIndex(std::u16string_view rest);

} // namespace kavento::headtitle
