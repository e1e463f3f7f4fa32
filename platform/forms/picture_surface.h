// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

namespace kavento::forms {

// A widget filled with its background colour, with a picture drawn at its natural size from
// the top-left corner: the inside of a picture box, and the surface of a control that shows
// a background picture.
class PictureSurface : public QWidget {
public:
    explicit PictureSurface(QWidget* parent = nullptr);

    void setBackground(const QColor& color);
    // A null image shows the background alone.
    void setImage(QImage image);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
};

} // namespace kavento::forms
