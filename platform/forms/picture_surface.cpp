// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/forms/picture_surface.h"

#include <QPainter>

namespace kavento::forms {

PictureSurface::PictureSurface(QWidget* parent)
    : QWidget(parent) {
    // The widget fills itself with its palette's Window colour. So setBackground only changes the
    // palette, and paintEvent draws only the image.
    setAutoFillBackground(true);
}

void PictureSurface::setBackground(const QColor& color) {
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
}

void PictureSurface::setImage(QImage image) {
    image_ = std::move(image);
    update();
}

void PictureSurface::paintEvent(QPaintEvent*) {
    // With no image, only the filled background shows.
    if (image_.isNull())
        return;
    QPainter painter(this);
    // The image is drawn unscaled, and any part beyond the widget is cut off.
    painter.drawImage(0, 0, image_);
}

} // namespace kavento::forms
