// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kavento::test {

// Texts as a table's case shows them, in the test's name and in its failures: on one line, with
// nothing that depends on the build, and never two different texts alike.

namespace detail {

inline void appendEscape(std::string& out, const char* format, unsigned value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, format, value);
    out += buffer;
}

inline void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | c >> 6));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | c >> 12));
        out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | c >> 18));
        out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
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
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            detail::appendEscape(out, "\\u%04X", static_cast<unsigned>(c));
            continue;
        }
        if (c == U'"' || c == U'\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (detail::escaped(c)) {
            detail::appendEscape(out, "\\u%04X", static_cast<unsigned>(c));
        } else {
            detail::appendUtf8(out, c);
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
