// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string_view>

namespace kavento::query {

// The position of the first occurrence of `needle` in `haystack`, compared unit by unit, or
// npos; an empty needle is found at 0. The same answer as std::u16string_view::find, reached
// faster: every query is a plain scan of the stop sequences, and the busiest transfer search
// makes a few hundred thousand of these.
std::size_t findText(std::u16string_view haystack, std::u16string_view needle);

// The position of the last occurrence of `needle` in `haystack`, or npos; an empty needle is
// found at the end.
std::size_t findLastText(std::u16string_view haystack, std::u16string_view needle);

// How many times `unit` stands in `text`.
std::size_t countUnit(std::u16string_view text, char16_t unit);

inline bool containsText(std::u16string_view haystack, std::u16string_view needle) {
    return findText(haystack, needle) != std::u16string_view::npos;
}

} // namespace kavento::query
