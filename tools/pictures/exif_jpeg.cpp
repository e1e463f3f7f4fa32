// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/pictures/exif_jpeg.h"

#include "tools/pictures/little_endian.h"

#include <QBuffer>
#include <QImageWriter>

#include <cstdint>
#include <vector>

namespace kavento::pictures {

namespace {

// Field type codes written into each entry's type field. Ascii and Undefined items take one byte
// each, Short two, Long four and Rational eight (two Longs), as TIFF defines them.
enum TiffType : std::uint16_t {
    Ascii = 2,
    Short = 3,
    Long = 4,
    Rational = 5,
    Undefined = 7,
};

// One 12-byte IFD entry before layout. writeIfd uses the byte length of value to decide whether it
// sits in the entry itself or in the data area after the IFD.
struct TiffEntry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    QByteArray value; // little-endian bytes, count * size of type
};

// Overwrites four bytes that were already written, low byte first, where putU32 would append
// instead. It is used to patch the Exif IFD pointer once that IFD's position is known, so at + 4
// must not exceed out.size().
void setU32(QByteArray& out, qsizetype at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

// The count includes the appended NUL, so "Kavento" gives count 8 and, being longer than 4 bytes,
// goes to the data area.
TiffEntry ascii(std::uint16_t tag, const QString& text) {
    QByteArray bytes = text.toLatin1();
    bytes.append('\0');
    return {tag, Ascii, static_cast<std::uint32_t>(bytes.size()), bytes};
}

TiffEntry shortValue(std::uint16_t tag, std::uint16_t v) {
    QByteArray bytes;
    putU16(bytes, v);
    return {tag, Short, 1, bytes};
}

TiffEntry longValue(std::uint16_t tag, std::uint32_t v) {
    QByteArray bytes;
    putU32(bytes, v);
    return {tag, Long, 1, bytes};
}

// Numerator then denominator make 8 bytes, so a rational is always stored out of line.
TiffEntry rational(std::uint16_t tag, std::uint32_t numerator, std::uint32_t denominator) {
    QByteArray bytes;
    putU32(bytes, numerator);
    putU32(bytes, denominator);
    return {tag, Rational, 1, bytes};
}

// The count is the byte count, so the 4-byte version strings below fit inline.
TiffEntry undefined(std::uint16_t tag, const QByteArray& bytes) {
    return {tag, Undefined, static_cast<std::uint32_t>(bytes.size()), bytes};
}

// Writes one IFD at the end of `tiff` (offsets count from the TIFF header), values that do
// not fit the 4-byte field after it, word aligned. Returns the position of each entry's value
// field so a pointer to a later IFD can be patched in.
std::vector<qsizetype> writeIfd(QByteArray& tiff, const std::vector<TiffEntry>& entries) {
    // The position of each entry's value field, in entry order.
    std::vector<qsizetype> valueFields;
    const qsizetype ifdStart = tiff.size();
    // The data area starts after the 2-byte count, 12 bytes per entry and the 4-byte next-IFD
    // pointer. For example, nine entries placed right after the 8-byte header give 8 + 2 + 108 + 4
    // = 122.
    const qsizetype dataStart = ifdStart + 2 + 12 * static_cast<qsizetype>(entries.size()) + 4;
    QByteArray data;
    putU16(tiff, static_cast<std::uint16_t>(entries.size()));
    for (const TiffEntry& entry : entries) {
        putU16(tiff, entry.tag);
        putU16(tiff, entry.type);
        putU32(tiff, entry.count);
        valueFields.push_back(tiff.size());
        // A value of up to 4 bytes sits left-justified in the field and is zero-padded. A Short,
        // for example, uses 2 bytes followed by 2 zeros.
        if (entry.value.size() <= 4) {
            QByteArray inline4 = entry.value;
            inline4.append(QByteArray(4 - inline4.size(), '\0'));
            tiff.append(inline4);
        } else {
            // The offset points into data as it will lie once appended at the end. This holds only
            // because nothing else is added to tiff before that append.
            putU32(tiff, static_cast<std::uint32_t>(dataStart + data.size()));
            data.append(entry.value);
            // Padding to an even length keeps the next value on a word boundary.
            if (data.size() % 2 != 0) {
                data.append('\0');
            }
        }
    }
    // Each IFD ends its chain here. IFD0 reaches the Exif IFD only through the 0x8769 entry's
    // pointer.
    putU32(tiff, 0); // no next IFD
    tiff.append(data);
    return valueFields;
}

} // namespace

// Lays out a TIFF header, IFD0 and the Exif IFD one after another in a single buffer. The Exif IFD
// pointer is patched in between, and the "Exif\0\0" prefix goes in front at the end.
QByteArray buildExifPayload(const ExifFields& fields) {
    QByteArray tiff;
    // "II" marks little-endian byte order, which matches putU16 and putU32, and 42 is the TIFF
    // magic number.
    tiff.append("II", 2);
    putU16(tiff, 42);
    putU32(tiff, 8); // IFD0 follows the header

    // Tags in ascending order, as TIFF requires.
    const std::vector<TiffEntry> ifd0 = {
        ascii(0x010E, fields.description), // ImageDescription
        shortValue(0x0112, 1),             // Orientation: top-left
        rational(0x011A, static_cast<std::uint32_t>(fields.dotsPerInch), 1), // XResolution
        rational(0x011B, static_cast<std::uint32_t>(fields.dotsPerInch), 1), // YResolution
        shortValue(0x0128, 2),                                               // ResolutionUnit: inch
        ascii(0x0131, fields.software),                                      // Software
        ascii(0x0132, fields.dateTime),                                      // DateTime
        shortValue(0x0213, 1),                                               // YCbCrPositioning
        longValue(0x8769, 0),                                                // Exif IFD, patched
    };
    const std::vector<qsizetype> fieldsAt = writeIfd(tiff, ifd0);
    // fieldsAt.back() is the value field of the last entry, the Exif IFD pointer, so that entry
    // must stay last. tiff.size() is now the Exif IFD's start because writeIfd has appended IFD0
    // and its data.
    setU32(tiff, fieldsAt.back(), static_cast<std::uint32_t>(tiff.size()));

    const std::vector<TiffEntry> exifIfd = {
        undefined(0x9000, QByteArray("0232", 4)),             // ExifVersion
        undefined(0x9101, QByteArray("\x01\x02\x03\x00", 4)), // ComponentsConfiguration: YCbCr
        undefined(0xA000, QByteArray("0100", 4)),             // FlashpixVersion
        shortValue(0xA001, 1),                                // ColorSpace: sRGB
        longValue(0xA002, static_cast<std::uint32_t>(fields.width)),  // PixelXDimension
        longValue(0xA003, static_cast<std::uint32_t>(fields.height)), // PixelYDimension
    };
    writeIfd(tiff, exifIfd);

    // The prefix stays outside tiff, so every offset remains relative to the TIFF header.
    QByteArray payload("Exif\0\0", 6);
    payload.append(tiff);
    return payload;
}

std::optional<QByteArray> insertExif(const QByteArray& jpeg, const QByteArray& payload) {
    const auto byteAt = [&](qsizetype i) { return static_cast<unsigned char>(jpeg[i]); };
    // The stream must begin with the SOI marker FF D8.
    if (jpeg.size() < 4 || byteAt(0) != 0xFF || byteAt(1) != 0xD8) {
        return std::nullopt;
    }
    // A segment length is 16 bits and counts its own two bytes, so the payload can be at most
    // 65533 bytes.
    if (payload.size() + 2 > 0xFFFF) {
        return std::nullopt;
    }
    QByteArray out = jpeg.left(2);
    out.append('\xFF');
    out.append('\xE1');
    // Unlike the TIFF data inside it, the JPEG segment length is big-endian.
    const auto length = static_cast<std::uint16_t>(payload.size() + 2);
    out.append(static_cast<char>(length >> 8));
    out.append(static_cast<char>(length & 0xFF));
    out.append(payload);

    qsizetype at = 2;
    while (true) {
        // Walking stops with nothing on a truncated stream or on a byte that does not start a
        // marker.
        if (at + 4 > jpeg.size() || byteAt(at) != 0xFF) {
            return std::nullopt;
        }
        const unsigned char marker = byteAt(at + 1);
        // The length counts itself but not the marker, hence the added 2. A length of 0x0010, for
        // example, gives an 18-byte segment.
        const qsizetype segment = 2 + (byteAt(at + 2) << 8 | byteAt(at + 3));
        if (at + segment > jpeg.size()) {
            return std::nullopt;
        }
        if (marker == 0xDA) {
            // Start of scan: the entropy-coded data and EOI follow unchanged.
            out.append(jpeg.mid(at));
            return out;
        }
        // APP0 is dropped only when its identifier is "JFIF\0", and comment segments (FE) are
        // always dropped. Every other segment is copied in its original order.
        const bool jfif = marker == 0xE0 && jpeg.mid(at + 4, 5) == QByteArray("JFIF\0", 5);
        const bool comment = marker == 0xFE;
        if (!jfif && !comment) {
            out.append(jpeg.mid(at, segment));
        }
        at += segment;
    }
}

// Converting to RGB32 drops alpha before encoding. On writer failure the result is an empty array,
// which insertExif rejects because it is shorter than 4 bytes.
QByteArray encodeBaselineJpeg(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    // Turning off progressive and optimized writing keeps the output a baseline stream.
    writer.setProgressiveScanWrite(false);
    writer.setOptimizedWrite(false);
    if (!writer.write(image.convertToFormat(QImage::Format_RGB32))) {
        return {};
    }
    return bytes;
}

} // namespace kavento::pictures
