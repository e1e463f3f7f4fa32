// SPDX-License-Identifier: GPL-3.0-or-later
#include "headtitle/panel_tag.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "platform/com/variant.h"

namespace kavento::headtitle {

bool isPanelTag(std::u16string_view tag, std::u16string_view prefix) {
    return !prefix.empty() && tag.substr(0, prefix.size()) == prefix;
}

namespace {

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

} // namespace

std::optional<std::int16_t> panelIndex(std::u16string_view rest) {
    std::u16string text;
    for (char16_t c : rest) {
        if (c != u' ' && c != u'\t' && c != u'\n')
            text.push_back(c);
    }

    // Collect the longest prefix that reads as a number, in a form std::from_chars takes.
    std::string number;
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    bool anyDigit = false;
    for (; i < text.size() && isDigit(text[i]); ++i, anyDigit = true)
        number.push_back(static_cast<char>(text[i]));
    if (i < text.size() && text[i] == u'.') {
        number.push_back('.');
        for (++i; i < text.size() && isDigit(text[i]); ++i, anyDigit = true)
            number.push_back(static_cast<char>(text[i]));
    }
    if (!anyDigit)
        return 0;
    // An exponent counts only when digits follow it ("2e" reads 2). D is the host language's
    // exponent letter of double precision.
    if (i < text.size() &&
        (text[i] == u'e' || text[i] == u'E' || text[i] == u'd' || text[i] == u'D')) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < text.size() && (text[j] == u'+' || text[j] == u'-'))
            exponent.push_back(static_cast<char>(text[j++]));
        if (j < text.size() && isDigit(text[j])) {
            for (; j < text.size() && isDigit(text[j]); ++j)
                exponent.push_back(static_cast<char>(text[j]));
            number += exponent;
        }
    }

    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Either far too large (no title) or so small that it reads as 0.
        const bool tiny = number.find("e-") != std::string::npos;
        if (!tiny)
            return std::nullopt;
        value = 0;
    } else if (error != std::errc() || end != number.data() + number.size()) {
        return 0;
    }
    if (negative)
        value = -value;
    const double rounded = com::roundHalfEven(value);
    if (!(rounded >= -32768.0 && rounded <= 32767.0))
        return std::nullopt;
    return static_cast<std::int16_t>(rounded);
}

} // namespace kavento::headtitle
