// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "text/utf8.h"

namespace kavento::test {

// Texts as a table's case shows them, in the test's name and in its failures: on one line, with
// nothing that depends on the build, and never two different texts alike.

namespace detail {

inline void appendEscape(std::string& out, const char* format, unsigned value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, format, value);
    out += buffer;
}

// Shown as an escape: controls, blanks that are not the ASCII space, the replacement character
// and non-characters, which would read like something else or like nothing.
inline bool escaped(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x3000 || c == 0xFEFF || c == 0xFFFD ||
           (c & 0xFFFE) == 0xFFFE;
}

} // namespace detail

// UTF-16 text in double quotes; quotes and backslashes escaped, and \uXXXX for what could not
// be seen or told apart (a lone surrogate among them).
inline std::string caseText(std::u16string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = kavento::text::takeUtf16(text, i);
        if (c == U'"' || c == U'\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (kavento::text::isSurrogate(c) || detail::escaped(c)) {
            detail::appendEscape(out, "\\u%04X", static_cast<unsigned>(c));
        } else {
            kavento::text::appendUtf8(out, c);
        }
    }
    return out + "\"";
}

// Bytes in double quotes: printable ASCII as it is, every other byte as \xHH.
inline std::string caseBytes(std::string_view bytes) {
    std::string out = "\"";
    for (const char b : bytes) {
        const auto byte = static_cast<unsigned char>(b);
        if (byte == '"' || byte == '\\') {
            out.push_back('\\');
            out.push_back(b);
        } else if (byte < 0x20 || byte >= 0x7F) {
            detail::appendEscape(out, "\\x%02X", byte);
        } else {
            out.push_back(b);
        }
    }
    return out + "\"";
}

// A list of texts: [ "a", "b" ].
inline std::string caseList(const std::vector<std::u16string>& texts) {
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i)
        out += (i ? ", " : " ") + caseText(texts[i]);
    return out + (texts.empty() ? "]" : " ]");
}

} // namespace kavento::test
