// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QImage>
#include <QSize>

namespace kavento::ui {

// The program's built-in pictures (Qt resources under ":/pictures"). A picture that is
// missing gives a null image or icon: the window then shows nothing in its place.
QImage cityMapPicture();
// The city map's size and whether it has an alpha channel, from the file's header alone (an
// empty size when it is missing).
QSize cityMapSize(bool* alpha = nullptr);
QImage busPicture();
// Picture 1 of ImageList1 (line rows) and picture 2 (hint rows of the transfer report).
QImage lineRowPicture();
QImage hintRowPicture();
QIcon windowIcon();
// The about box's 48×48 icon, as its window icon and as a picture.
QIcon aboutIcon();
QImage aboutPicture();

} // namespace kavento::ui
