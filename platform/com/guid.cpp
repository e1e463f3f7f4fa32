// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/com/guid.h"

#include <cstdio>

namespace kavento::com {

namespace detail {
void invalidGuidLiteral() {}
} // namespace detail

std::optional<Guid> Guid::parse(std::u16string_view text) {
    // Only ASCII can be part of a valid identifier; anything wider is rejected, not truncated.
    std::string narrow;
    narrow.reserve(text.size());
    for (char16_t c : text) {
        if (c > 0x7F)
            return std::nullopt;
        narrow.push_back(static_cast<char>(c));
    }
    return parse(std::string_view(narrow));
}

std::string Guid::toString() const {
    char buf[39];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(data1), static_cast<unsigned>(data2),
                  static_cast<unsigned>(data3), data4[0], data4[1], data4[2], data4[3], data4[4],
                  data4[5], data4[6], data4[7]);
    return std::string(buf, 38);
}

std::u16string Guid::toU16String() const {
    const std::string s = toString();
    return std::u16string(s.begin(), s.end());
}

} // namespace kavento::com
