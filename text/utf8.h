// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one UTF-8 codec of the tree: between the bytes of files, terminals, the registry and
// library paths, and the UTF-16 every layer works in. Header only and Qt-free, so that every
// layer (and the build's own tools) may use it; nothing in it holds state.
//
// Callers differ in what invalid input means, so reading gives the pieces and the caller picks:
// `utf16FromUtf8` replaces (busq, feed texts), `isValidUtf8`/`findInvalidUtf8` reject (the
// network table, feeds), `readUtf8` lets a caller keep a bad byte its own way (the registry file
// escapes it). Writing replaces a lone surrogate with U+FFFD.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kavento::text {

constexpr char32_t kReplacementCharacter = 0xFFFD;

constexpr bool isSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// One piece of UTF-8 read at a place.
struct Utf8Piece {
    char32_t code = 0;      // the character; 0 when the piece is invalid
    std::size_t length = 0; // bytes taken, at least 1
    bool valid = false;
};

// The piece of `bytes` at `at` (which must lie inside): a whole valid sequence (overlong forms,
// encoded surrogates and values past U+10FFFF are not), or else the maximal invalid piece, the
// lead byte with the continuation bytes that could still have begun a valid sequence.
inline Utf8Piece readUtf8(std::string_view bytes, std::size_t at) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    std::size_t length = 0;
    // The allowed range of the second byte; it rules out overlong forms, surrogates and values
    // past U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    char32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED) {
            high = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    } else {
        return {0, 1, false};
    }
    for (std::size_t k = 1; k < length; ++k) {
        const std::size_t i = at + k;
        if (i >= bytes.size()) {
            return {0, k, false};
        }
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) {
            return {0, k, false};
        }
        code = (code << 6) | (c & 0x3F);
    }
    return {code, length, true};
}

// The first place in `bytes` that is not valid UTF-8, or npos.
inline std::size_t findInvalidUtf8(std::string_view bytes) {
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // Plain ASCII eight bytes at a time: feeds are mostly that.
        if (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const Utf8Piece piece = readUtf8(bytes, i);
        if (!piece.valid) {
            return i;
        }
        i += piece.length;
    }
    return std::string_view::npos;
}

inline bool isValidUtf8(std::string_view bytes) {
    return findInvalidUtf8(bytes) == std::string_view::npos;
}

// A character as UTF-16: one unit, or a surrogate pair beyond the BMP.
inline void appendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

// UTF-8 to UTF-16 where every byte sequence gets a text: each maximal invalid piece (a stray
// byte, a cut sequence, an encoded surrogate, an overlong form) becomes one U+FFFD.
inline void appendUtf16FromUtf8(std::u16string& out, std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        const Utf8Piece piece = readUtf8(bytes, i);
        appendUtf16(out, piece.valid ? piece.code : kReplacementCharacter);
        i += piece.length;
    }
}

inline std::u16string utf16FromUtf8(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    appendUtf16FromUtf8(out, bytes);
    return out;
}

// The code unit or surrogate pair at `at` (which must lie inside) as one value, `at` moved past
// it; a lone surrogate comes back as it is.
inline char32_t takeUtf16(std::u16string_view text, std::size_t& at) {
    const char32_t c = text[at++];
    if (c >= 0xD800 && c <= 0xDBFF && at < text.size() && text[at] >= 0xDC00 &&
        text[at] <= 0xDFFF) {
        return 0x10000 + ((c - 0xD800) << 10) + (text[at++] - 0xDC00);
    }
    return c;
}

// The character at `at`, a surrogate pair taken whole, and `at` moved past it; a lone surrogate
// reads as U+FFFD.
inline char32_t takeCodePoint(std::u16string_view text, std::size_t& at) {
    const char32_t c = takeUtf16(text, at);
    return isSurrogate(c) ? kReplacementCharacter : c;
}

// A character (not a surrogate) as UTF-8.
inline void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// UTF-16 to UTF-8; a lone surrogate is written as U+FFFD.
inline void appendUtf8(std::string& out, std::u16string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        appendUtf8(out, takeCodePoint(text, i));
    }
}

inline std::string utf8FromUtf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    appendUtf8(out, text);
    return out;
}

} // namespace kavento::text
