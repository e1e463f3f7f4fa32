// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/utf8.h"

#include <cstddef>
#include <cstdint>

namespace kavento::cli {

namespace {

// Emitted in place of each malformed UTF-8 sequence and each unpaired surrogate.
constexpr char16_t kReplacement = u'\uFFFD';

bool inRange(unsigned char b, unsigned char low, unsigned char high) {
    return b >= low && b <= high;
}

// Example: U+1F600 leaves 0xF600, giving high unit 0xD800 + 0x3D = 0xD83D and low unit 0xDC00 +
// 0x200 = 0xDE00.
void appendCodePoint(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

} // namespace

// A lead byte that starts no sequence yields one U+FFFD and is skipped; a sequence cut short
// yields one U+FFFD for the bytes read so far.
std::u16string utf16FromUtf8(std::string_view bytes) {
    std::u16string out;
    // Each byte yields at most one unit, and four bytes make only two, so this is enough.
    out.reserve(bytes.size());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        int length = 0;
        // The allowed range of the second byte; it rules out overlong forms, surrogates and
        // values past U+10FFFF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        char32_t value = 0;
        // 0xC0 and 0xC1 are left out because they only begin overlong two-byte forms; stray
        // continuation bytes and 0xF5 upward reach the else branch.
        if (inRange(lead, 0xC2, 0xDF)) {
            length = 2;
            value = lead & 0x1F;
        } else if (inRange(lead, 0xE0, 0xEF)) {
            length = 3;
            value = lead & 0x0F;
            if (lead == 0xE0) {
                low = 0xA0;
            } else if (lead == 0xED) {
                high = 0x9F;
            }
        } else if (inRange(lead, 0xF0, 0xF4)) {
            length = 4;
            value = lead & 0x07;
            if (lead == 0xF0) {
                low = 0x90;
            } else if (lead == 0xF4) {
                high = 0x8F;
            }
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool complete = true;
        for (int k = 1; k < length; ++k, ++j) {
            if (j >= n || !inRange(static_cast<unsigned char>(bytes[j]), k == 1 ? low : 0x80,
                                   k == 1 ? high : 0xBF)) {
                complete = false;
                break;
            }
            // Each continuation adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
            value = (value << 6) | (static_cast<unsigned char>(bytes[j]) & 0x3F);
        }
        if (complete) {
            appendCodePoint(out, value);
        } else {
            out.push_back(kReplacement);
        }
        // After a failure j is on the refused byte, so it is read again as a lead: E2 82 41 gives
        // U+FFFD then 'A'.
        i = j;
    }
    return out;
}

// Needs at < text.size(). Advances at by two for a valid pair, else by one; an unpaired surrogate
// comes back as U+FFFD. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
char32_t takeCodePoint(std::u16string_view text, std::size_t& at) {
    const char32_t c = text[at++];
    if (c >= 0xD800 && c <= 0xDBFF && at < text.size() && text[at] >= 0xDC00 &&
        text[at] <= 0xDFFF) {
        return 0x10000 + ((c - 0xD800) << 10) + (text[at++] - 0xDC00);
    }
    return c >= 0xD800 && c <= 0xDFFF ? kReplacement : c;
}

void appendUtf8(std::string& out, std::u16string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = takeCodePoint(text, i);
        // The byte count follows the value: U+20AC is below 0x10000, so it becomes E2 82 AC.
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
}

std::string utf8FromUtf16(std::u16string_view text) {
    std::string out;
    // One unit needs at most three bytes, and a surrogate pair's two units need four.
    out.reserve(text.size() * 3);
    appendUtf8(out, text);
    return out;
}

} // namespace kavento::cli
