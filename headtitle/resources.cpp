// SPDX-License-Identifier: GPL-3.0-or-later
// The library's resources. ELF has no resource table, so each resource is the whole content of
// a section of its own named ".rsrc.<TYPE>.<id>", found by name in the file (readelf -x,
// objcopy --dump-section) and never through an exported symbol: the library exports only its
// four entry points. The registry entry ToolboxBitmap32 = "<library path>, 30000" points here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kavento::headtitle {

namespace {

// The toolbox picture, one hex digit per pixel, an index into the standard 16-colour palette
// below: a small window with a blue title bar on the toolbox's grey.
constexpr int kWidth = 16;
constexpr int kHeight = 15;
constexpr std::string_view kPixels[kHeight] = {
    "7777777777777777", //
    "8888888888888880", //
    "8444444444444480", //
    "84FFFFF444477480", //
    "8444444444444480", //
    "8777777777777780", //
    "8FFFFFFFFFFFFF80", //
    "8FFFFFFFFFFFFF80", //
    "8FFFFFFFFFFFFF80", //
    "8FFFFFFFFFFFFF80", //
    "8FFFFFFFFFFFFF80", //
    "8FFFFFFFFFFFFF80", //
    "8FFFFFFFFFFFFF80", //
    "8888888888888880", //
    "0000000000000000", //
};

// 0x00RRGGBB: black, dark red, dark green, dark yellow, dark blue, dark magenta, dark cyan,
// light grey, dark grey, red, green, yellow, blue, magenta, cyan, white.
constexpr std::uint32_t kPalette[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

constexpr std::size_t kRowBytes = (kWidth * 4 + 31) / 32 * 4;
constexpr std::size_t kPixelOffset = 14 + 40 + 16 * 4;
constexpr std::size_t kFileSize = kPixelOffset + kRowBytes * kHeight;

constexpr int hexValue(char c) {
    return c <= '9' ? c - '0' : c - 'A' + 10;
}

// A BMP file: file header, information header, palette, rows from the bottom up.
constexpr std::array<std::uint8_t, kFileSize> makeBitmap() {
    std::array<std::uint8_t, kFileSize> out{};
    std::size_t pos = 0;
    const auto put16 = [&](std::uint32_t v) {
        out[pos++] = static_cast<std::uint8_t>(v);
        out[pos++] = static_cast<std::uint8_t>(v >> 8);
    };
    const auto put32 = [&](std::uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    out[pos++] = 'B';
    out[pos++] = 'M';
    put32(kFileSize);
    put32(0); // reserved
    put32(kPixelOffset);
    put32(40); // information header size
    put32(kWidth);
    put32(kHeight); // positive: bottom-up
    put16(1);       // planes
    put16(4);       // bits per pixel
    put32(0);       // no compression
    put32(kRowBytes * kHeight);
    put32(0); // resolution: none given
    put32(0);
    put32(16); // colours used
    put32(0);  // all important
    for (std::uint32_t rgb : kPalette) {
        out[pos++] = static_cast<std::uint8_t>(rgb);       // blue
        out[pos++] = static_cast<std::uint8_t>(rgb >> 8);  // green
        out[pos++] = static_cast<std::uint8_t>(rgb >> 16); // red
        out[pos++] = 0;
    }
    for (int y = kHeight - 1; y >= 0; --y) {
        for (int x = 0; x < kWidth; x += 2)
            out[pos++] = static_cast<std::uint8_t>(hexValue(kPixels[y][x]) << 4 |
                                                   hexValue(kPixels[y][x + 1]));
    }
    return out;
}

// Checked at compile time: every row is complete and uses palette indexes only.
constexpr bool picturesWellFormed() {
    for (std::string_view row : kPixels) {
        if (row.size() != kWidth)
            return false;
        for (char c : row) {
            if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
                return false;
        }
    }
    return true;
}
static_assert(picturesWellFormed());

[[gnu::used, gnu::section(".rsrc.BITMAP.30000")]] constexpr std::array<std::uint8_t, kFileSize>
    kToolboxBitmap = makeBitmap();

// The version resource, as "name=value" lines (UTF-8). OLESelfRegister is present and empty:
// it marks the file as self-registering.
[[gnu::used, gnu::section(".rsrc.VERSION.1")]] constexpr char kVersionInfo[] =
    "FileVersion=1.0.0.0\n"
    "ProductVersion=1.0.0.0\n"
    "InternalName=Wimbrel\n"
    "OriginalFilename=Wimbrel.ocx\n"
    "OLESelfRegister=\n";

} // namespace

} // namespace kavento::headtitle
