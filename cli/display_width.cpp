// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/display_width.h"

#include "text/utf8.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace kavento::cli {

using text::takeCodePoint;

namespace {

// An inclusive range of code points; in both tables below, first is never above last.
struct Span {
    char32_t first;
    char32_t last;
};

// The wide and full-width blocks of the East Asian Width property, coarsely.
constexpr std::array<Span, 17> kWide = {{{0x1100, 0x115F},
                                         {0x2E80, 0x303E},
                                         {0x3041, 0x33FF},
                                         {0x3400, 0x4DBF},
                                         {0x4E00, 0x9FFF},
                                         {0xA000, 0xA4CF},
                                         {0xA960, 0xA97F},
                                         {0xAC00, 0xD7A3},
                                         {0xF900, 0xFAFF},
                                         {0xFE10, 0xFE19},
                                         {0xFE30, 0xFE6F},
                                         {0xFF00, 0xFF60},
                                         {0xFFE0, 0xFFE6},
                                         {0x1F300, 0x1F64F},
                                         {0x1F900, 0x1F9FF},
                                         {0x20000, 0x2FFFD},
                                         {0x30000, 0x3FFFD}}};

// Code points taking no column; U+0301, a combining accent, falls in the first span.
constexpr std::array<Span, 6> kZero = {{{0x0300, 0x036F},
                                        {0x200B, 0x200F},
                                        {0x20D0, 0x20FF},
                                        {0xFE00, 0xFE0F},
                                        {0xFE20, 0xFE2F},
                                        {0xE0001, 0xE007F}}};

// Scans every span linearly, so the tables need no order and may overlap.
template <std::size_t N>
bool within(const std::array<Span, N>& spans, char32_t c) {
    return std::any_of(spans.begin(), spans.end(),
                       [c](const Span& s) { return c >= s.first && c <= s.last; });
}

} // namespace

// Each code point is checked against kZero before kWide, so one listed in both would count zero.
// Example: U+0065 then U+0301 gives 1 + 0 = 1 column; U+D55C lies in 0xAC00–0xD7A3 and gives 2.
std::size_t displayWidth(std::u16string_view text) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        // takeCodePoint moves i past the units it read, which is what ends the loop.
        const char32_t c = takeCodePoint(text, i);
        if (within(kZero, c)) {
            continue;
        }
        // Anything outside both tables, control characters included, counts one column.
        width += within(kWide, c) ? 2 : 1;
    }
    return width;
}

} // namespace kavento::cli
