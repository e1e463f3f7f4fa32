// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Integers appended to a byte array low byte first, as both the Exif header (a little-endian
// TIFF structure) and icon files store them.

#include <QByteArray>

#include <cstdint>

namespace kavento::pictures {

inline void putU16(QByteArray& out, std::uint16_t v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>(v >> 8));
}

inline void putU32(QByteArray& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

} // namespace kavento::pictures
