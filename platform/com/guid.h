// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kavento::com {

// A 128-bit class or interface identifier. Text form: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}",
// parsed without regard to case, always written in upper case.
struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    // Anything but the exact braced form (no blanks, no missing braces) gives nullopt.
    static constexpr std::optional<Guid> parse(std::string_view text);
    static std::optional<Guid> parse(std::u16string_view text);

    // For identifiers written into the code: a malformed literal does not compile.
    static consteval Guid fromLiteral(std::string_view text);

    std::string toString() const;
    std::u16string toU16String() const;
    constexpr bool isNull() const { return *this == Guid{}; }

    friend constexpr bool operator==(const Guid&, const Guid&) = default;
    friend constexpr auto operator<=>(const Guid&, const Guid&) = default;
};

namespace detail {

constexpr int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads `digits` hex digits at `pos`; false when one is not a hex digit.
constexpr bool readHex(std::string_view text, std::size_t pos, std::size_t digits,
                       std::uint32_t& out) {
    out = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const int d = hexDigit(text[pos + i]);
        if (d < 0)
            return false;
        out = out << 4 | static_cast<std::uint32_t>(d);
    }
    return true;
}

void invalidGuidLiteral(); // not constexpr: reaching it stops compilation

} // namespace detail

constexpr std::optional<Guid> Guid::parse(std::string_view text) {
    if (text.size() != 38 || text.front() != '{' || text.back() != '}' || text[9] != '-' ||
        text[14] != '-' || text[19] != '-' || text[24] != '-')
        return std::nullopt;
    Guid g;
    std::uint32_t v = 0;
    if (!detail::readHex(text, 1, 8, v))
        return std::nullopt;
    g.data1 = v;
    if (!detail::readHex(text, 10, 4, v))
        return std::nullopt;
    g.data2 = static_cast<std::uint16_t>(v);
    if (!detail::readHex(text, 15, 4, v))
        return std::nullopt;
    g.data3 = static_cast<std::uint16_t>(v);
    constexpr std::size_t bytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (std::size_t i = 0; i < 8; ++i) {
        if (!detail::readHex(text, bytePos[i], 2, v))
            return std::nullopt;
        g.data4[i] = static_cast<std::uint8_t>(v);
    }
    return g;
}

consteval Guid Guid::fromLiteral(std::string_view text) {
    const auto g = parse(text);
    if (!g)
        detail::invalidGuidLiteral();
    return *g;
}

} // namespace kavento::com

template <>
struct std::hash<kavento::com::Guid> {
    std::size_t operator()(const kavento::com::Guid& g) const noexcept {
        std::uint64_t h = static_cast<std::uint64_t>(g.data1) << 32 |
                          static_cast<std::uint64_t>(g.data2) << 16 | g.data3;
        for (std::uint8_t b : g.data4)
            h = h * 1099511628211ULL ^ b;
        return static_cast<std::size_t>(h);
    }
};
