// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// JPEG output with an Exif header. Qt writes a plain baseline JFIF stream; the Exif block is
// built here (a small little-endian TIFF structure) and put right after the start-of-image
// marker in place of the JFIF header, as Exif files carry it.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace kavento::pictures {

struct ExifFields {
    QString description; // ASCII
    QString software;    // ASCII
    QString dateTime;    // "YYYY:MM:DD HH:MM:SS"
    int dotsPerInch = 96;
    int width = 0;
    int height = 0;
};

// The APP1 payload: "Exif\0\0" followed by the TIFF structure.
QByteArray buildExifPayload(const ExifFields& fields);

// Puts an APP1 segment with the payload right after SOI and drops JFIF APP0 and comment
// segments; nothing if the stream is not a JPEG this can walk.
std::optional<QByteArray> insertExif(const QByteArray& jpeg, const QByteArray& payload);

// Baseline JPEG of the image at the given quality (0..100), through Qt's writer.
QByteArray encodeBaselineJpeg(const QImage& image, int quality);

} // namespace kavento::pictures
