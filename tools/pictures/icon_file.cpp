// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/pictures/icon_file.h"

#include "tools/pictures/little_endian.h"

#include <cstdint>

namespace kavento::pictures {

namespace {

// Pads the row begun at rowStart to a multiple of 4 bytes. A 16-pixel mask row, for example, has 2
// bytes and gets 2 zeros.
void padRow(QByteArray& out, qsizetype rowStart) {
    while ((out.size() - rowStart) % 4 != 0) {
        out.append('\0');
    }
}

// The same threshold decides both the colour bits and the mask, so the two always agree.
bool transparentAt(const QImage& image, int x, int y) {
    return qAlpha(image.pixel(x, y)) < 128;
}

// Bitmap header, colour table, colour bits and mask of one entry (bottom-up rows).
std::optional<QByteArray> entryBitmap(const IconEntry& entry) {
    // After conversion, pixel() returns ARGB values whatever the source format was.
    const QImage image = entry.image.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width();
    const int h = image.height();
    QByteArray colours;
    // Rows go bottom-up, from the last image row to the first.
    for (int y = h - 1; y >= 0; --y) {
        const qsizetype rowStart = colours.size();
        if (entry.bitsPerPixel == 4) {
            unsigned char packed = 0;
            for (int x = 0; x < w; ++x) {
                int index = 0;
                if (!transparentAt(image, x, y)) {
                    // Pixels are looked up with alpha forced to 255, so palette entries must be
                    // stored opaque. Transparent pixels take index 0 without any lookup, and one
                    // opaque colour missing from the palette fails the whole file.
                    index = static_cast<int>(entry.palette.indexOf(image.pixel(x, y) | 0xFF000000));
                    if (index < 0) {
                        return std::nullopt;
                    }
                }
                // An even x starts a byte in the high nibble and an odd x fills the low nibble.
                // With width 3, for example, two bytes are written and the second has a zero low
                // nibble.
                packed = static_cast<unsigned char>(x % 2 == 0 ? index << 4 : packed | index);
                if (x % 2 == 1 || x == w - 1) {
                    colours.append(static_cast<char>(packed));
                }
            }
        } else {
            for (int x = 0; x < w; ++x) {
                // Transparent pixels are black in the colour bits so the mask alone shows them.
                const QRgb p =
                    transparentAt(image, x, y) && entry.bitsPerPixel == 24 ? 0 : image.pixel(x, y);
                colours.append(static_cast<char>(qBlue(p)));
                colours.append(static_cast<char>(qGreen(p)));
                colours.append(static_cast<char>(qRed(p)));
                // At 32 bits, transparent pixels keep their own colour and alpha; only 24-bit
                // entries zero them.
                if (entry.bitsPerPixel == 32) {
                    colours.append(static_cast<char>(qAlpha(p)));
                }
            }
        }
        padRow(colours, rowStart);
    }
    QByteArray mask;
    for (int y = h - 1; y >= 0; --y) {
        const qsizetype rowStart = mask.size();
        unsigned char bits = 0;
        for (int x = 0; x < w; ++x) {
            if (transparentAt(image, x, y)) {
                // A set bit means transparent, with the most significant bit first and 8 pixels
                // per byte.
                bits |= static_cast<unsigned char>(0x80 >> (x % 8));
            }
            if (x % 8 == 7 || x == w - 1) {
                mask.append(static_cast<char>(bits));
                bits = 0;
            }
        }
        padRow(mask, rowStart);
    }

    QByteArray out;
    // This is a 40-byte BITMAPINFOHEADER. The height is doubled because the colour bits and the
    // mask are stacked, and the resolution fields stay zero.
    putU32(out, 40);
    putU32(out, static_cast<std::uint32_t>(w));
    putU32(out, static_cast<std::uint32_t>(2 * h)); // colour bits and mask
    putU16(out, 1);
    putU16(out, static_cast<std::uint16_t>(entry.bitsPerPixel));
    putU32(out, 0); // uncompressed
    putU32(out, static_cast<std::uint32_t>(colours.size() + mask.size()));
    putU32(out, 0);
    putU32(out, 0);
    putU32(out, entry.bitsPerPixel == 4 ? 16 : 0);
    putU32(out, 0);
    if (entry.bitsPerPixel == 4) {
        // Exactly 16 entries are always written, each as B, G, R, 0, with missing colours written
        // as black.
        for (int i = 0; i < 16; ++i) {
            const QRgb c = i < entry.palette.size() ? entry.palette[i] : 0;
            out.append(static_cast<char>(qBlue(c)));
            out.append(static_cast<char>(qGreen(c)));
            out.append(static_cast<char>(qRed(c)));
            out.append('\0');
        }
    }
    out.append(colours);
    out.append(mask);
    return out;
}

} // namespace

// Every entry is checked and converted before any output is made, so a single failing entry
// returns nothing at all.
std::optional<QByteArray> buildIconFile(const QList<IconEntry>& entries) {
    QList<QByteArray> bitmaps;
    for (const IconEntry& entry : entries) {
        const bool depthOk =
            entry.bitsPerPixel == 4 || entry.bitsPerPixel == 24 || entry.bitsPerPixel == 32;
        if (!depthOk || entry.image.isNull() || entry.image.width() > 256 ||
            entry.image.height() > 256 || (entry.bitsPerPixel == 4 && entry.palette.size() > 16)) {
            return std::nullopt;
        }
        auto bitmap = entryBitmap(entry);
        if (!bitmap) {
            return std::nullopt;
        }
        bitmaps.append(*bitmap);
    }
    QByteArray out;
    putU16(out, 0);
    putU16(out, 1); // icon
    putU16(out, static_cast<std::uint16_t>(entries.size()));
    // Bitmaps follow the 6-byte header and a 16-byte directory entry per image. Two entries, for
    // example, put the first bitmap at 38.
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const IconEntry& entry = entries[i];
        // A size of 256 wraps to 0, which the ICO format reads as 256. Anything larger was
        // rejected above.
        out.append(static_cast<char>(entry.image.width() % 256));
        out.append(static_cast<char>(entry.image.height() % 256));
        // The colour count is 16 for 4-bit entries and 0 otherwise; then come the reserved byte,
        // the planes, the bit count, the size and the offset.
        out.append(static_cast<char>(entry.bitsPerPixel == 4 ? 16 : 0));
        out.append('\0');
        putU16(out, 1);
        putU16(out, static_cast<std::uint16_t>(entry.bitsPerPixel));
        putU32(out, static_cast<std::uint32_t>(bitmaps[i].size()));
        putU32(out, offset);
        offset += static_cast<std::uint32_t>(bitmaps[i].size());
    }
    for (const QByteArray& bitmap : bitmaps) {
        out.append(bitmap);
    }
    return out;
}

} // namespace kavento::pictures
