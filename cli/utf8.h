// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kavento::cli {

// UTF-8 from the outside world to the UTF-16 of the engine. Every byte sequence gets a text: each
// maximal invalid piece (a stray byte, a cut sequence, an encoded surrogate, an overlong form)
// becomes one U+FFFD.
std::u16string utf16FromUtf8(std::string_view bytes);

// The character at `at`, a surrogate pair taken whole, and `at` moved past it; a lone surrogate
// reads as U+FFFD. `at` must lie inside the text.
char32_t takeCodePoint(std::u16string_view text, std::size_t& at);

// UTF-16 to UTF-8 for output; a lone surrogate is written as U+FFFD.
void appendUtf8(std::string& out, std::u16string_view text);
std::string utf8FromUtf16(std::u16string_view text);

} // namespace kavento::cli
