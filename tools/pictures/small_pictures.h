// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The small built-in pictures: the bus picture of the window's top-left corner, the window
// icon, the two pictures of the line list's image list and the about box icon.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRgb>

namespace kavento::pictures {

// 218 x 139, opaque: a city bus seen from the side, on a street.
QImage drawBusPicture();

// The window icon, a bus seen from the front, at 32 or 16 pixels, drawn only in the colours of
// windowIconPalette() (transparent outside the bus).
QImage drawWindowIcon(int size);
QList<QRgb> windowIconPalette();

// The desktop's icon of the program: the window icon's design at `size` pixels. At 16 and 32
// pixels it is the window icon itself; at other sizes the same shapes are drawn smoothly.
QImage drawDesktopIcon(int size);
// The same shapes as a scalable SVG document (a 32-unit square).
QByteArray desktopIconSvg();

// Picture 1 of the image list (48 x 48, with a 16 x 16 drawing for small icons): a bus stop
// sign, for the line rows.
QImage drawLineIcon(int size);

// Picture 2 of the image list (32 or 16 pixels): the change sign, for the hint rows.
QImage drawHintIcon(int size);

// The about box icon (48 x 48): the program's emblem. Every pixel is either opaque or fully
// transparent, since a 24-bit icon has only a 1-bit mask.
QImage drawAboutIcon();

} // namespace kavento::pictures
