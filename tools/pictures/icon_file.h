// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Windows icon files (.ico) written by hand, so that each entry keeps exactly the colour depth
// it is meant to have: 4 bits (16-colour palette), 24 bits, or 32 bits with alpha. Every entry
// carries the 1-bit transparency mask as well.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRgb>

#include <optional>

namespace kavento::pictures {

struct IconEntry {
    QImage image;        // ARGB32; alpha below 128 is transparent in the mask
    int bitsPerPixel;    // 4, 24 or 32
    QList<QRgb> palette; // 4 bits only: at most 16 colours, each opaque pixel must be one of them
};

// The whole .ico file, or nothing when an entry does not fit its depth (for instance a pixel
// of a 4-bit entry whose colour is not in the palette).
std::optional<QByteArray> buildIconFile(const QList<IconEntry>& entries);

} // namespace kavento::pictures
