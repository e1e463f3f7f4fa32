// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Names as people type them. On an imported network a stop text is compared with a stop name
// without regard to case (Unicode's full case folding), blanks around either ignored and each run
// of blanks taken as one; a text that begins with an ASCII letter or digit is found only where a
// word begins (so "2 AV" is not found in "12 AV"), any other text (Chinese, for one) anywhere.
// Both sides are folded once with `foldName` and then compared unit by unit, so a caller folds
// its names when it loads them, not at every keystroke. Header only and Qt-free, like the rest of
// text/.

#include "text/case_fold_table.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace kavento::text {

// What a passenger types between words: the blank, the tab, the no-break and ideographic spaces.
constexpr bool isNameBlank(char32_t c) {
    return c == u' ' || c == u'\t' || c == 0x00A0 || c == 0x3000;
}

constexpr bool isAsciiLetterOrDigit(char32_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

namespace detail {

inline void appendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

inline void appendFolded(std::u16string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char16_t>(c >= u'A' && c <= u'Z' ? c + 32 : c));
        return;
    }
    const auto* single = std::lower_bound(
        std::begin(case_fold::kSingle), std::end(case_fold::kSingle), c,
        [](const case_fold::Single& entry, char32_t code) { return entry.from < code; });
    if (single != std::end(case_fold::kSingle) && single->from == c) {
        appendUtf16(out, single->to);
        return;
    }
    const auto* multiple = std::lower_bound(
        std::begin(case_fold::kMultiple), std::end(case_fold::kMultiple), c,
        [](const case_fold::Multiple& entry, char32_t code) { return entry.from < code; });
    if (multiple != std::end(case_fold::kMultiple) && multiple->from == c) {
        for (const char32_t to : multiple->to) {
            if (to == 0) {
                break;
            }
            appendUtf16(out, to);
        }
        return;
    }
    appendUtf16(out, c);
}

} // namespace detail

// `name` folded for comparison: case-folded, blanks at both ends dropped, every run of blanks
// inside written as one U+0020. A lone surrogate stays as it is.
inline std::u16string foldName(std::u16string_view name) {
    std::u16string out;
    out.reserve(name.size());
    bool pendingBlank = false;
    for (std::size_t i = 0; i < name.size();) {
        char32_t c = name[i];
        std::size_t length = 1;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
            name[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (name[i + 1] - 0xDC00);
            length = 2;
        }
        i += length;
        if (isNameBlank(c)) {
            pendingBlank = !out.empty();
            continue;
        }
        if (pendingBlank) {
            out.push_back(u' ');
            pendingBlank = false;
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            detail::appendFolded(out, c);
        }
    }
    return out;
}

// Whether a folded text is found only where a word begins.
inline bool matchesAtWordStart(std::u16string_view foldedText) {
    return !foldedText.empty() && isAsciiLetterOrDigit(foldedText.front());
}

// Where the folded `text` stands in the folded `name` at or after `from`, as typed: at a word
// start (the name's start, or after a character that is no ASCII letter or digit) when the text
// begins with an ASCII letter or digit, anywhere otherwise; npos when nowhere. The empty text
// stands at `from`.
inline std::size_t findAsTyped(std::u16string_view name, std::u16string_view text,
                               std::size_t from = 0) {
    if (!matchesAtWordStart(text)) {
        return name.find(text, from);
    }
    for (std::size_t at = name.find(text, from); at != std::u16string_view::npos;
         at = name.find(text, at + 1)) {
        if (at == 0 || !isAsciiLetterOrDigit(name[at - 1])) {
            return at;
        }
    }
    return std::u16string_view::npos;
}

inline bool containsAsTyped(std::u16string_view name, std::u16string_view text) {
    return findAsTyped(name, text) != std::u16string_view::npos;
}

} // namespace kavento::text
