// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/forms/image_control.h"

#include <cmath>

#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>

#include "platform/forms/twips.h"

namespace kavento::forms {

using namespace com;

namespace {

class ImageWidget final : public QWidget {
public:
    // The picture's image is asked for when it is first painted: a picture that decodes on
    // demand (the city map on a hidden tab) is decoded only once it shows.
    void setPicture(ComPtr<IPicture> picture) {
        picture_ = std::move(picture);
        size_ = picture_ ? picture_->size() : QSize();
        alpha_ = picture_ && picture_->hasAlphaChannel();
        changed();
    }
    void setStretch(bool stretch) {
        stretch_ = stretch;
        changed();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        updateOpaque();
    }

    // Paints only what is exposed, from a pixmap made once at the screen's pixel density: each
    // step of a large picture dragged about (the city map) then costs a plain copy of what
    // shows, never a new scaling of the whole picture.
    void paintEvent(QPaintEvent* event) override {
        if (!picture_)
            return;
        const QSize covered = stretch_ ? size() : size_;
        const QRect exposed = event->rect() & QRect(QPoint(0, 0), covered);
        if (exposed.isEmpty())
            return;
        const qreal ratio = devicePixelRatioF();
        if (cache_.isNull() || cacheRatio_ != ratio || cacheCovers_ != covered)
            makeCache(covered, ratio);
        QPainter p(this);
        p.drawPixmap(QRectF(exposed), cache_,
                     QRectF(QPointF(exposed.topLeft()) * ratio, QSizeF(exposed.size()) * ratio));
    }

private:
    void changed() {
        cache_ = QPixmap();
        updateOpaque();
        update();
    }

    void makeCache(const QSize& covered, qreal ratio) {
        const QSize pixels = (QSizeF(covered) * ratio).toSize();
        QImage image = picture_->image();
        if (image.size() != pixels) {
            // Whole multiples keep the picture's pixels sharp; other densities are smoothed.
            const bool whole = std::floor(ratio) == ratio && !stretch_;
            image = image.scaled(pixels, Qt::IgnoreAspectRatio,
                                 whole ? Qt::FastTransformation : Qt::SmoothTransformation);
        }
        cache_ = QPixmap::fromImage(std::move(image));
        cache_.setDevicePixelRatio(ratio);
        cacheCovers_ = covered;
        cacheRatio_ = ratio;
    }

    // A picture without transparency that covers the whole widget hides what lies behind it:
    // nothing behind needs painting, and Qt may move the widget by copying what is on screen.
    void updateOpaque() {
        const bool covers = stretch_ ? true : size() == size_;
        setAttribute(Qt::WA_OpaquePaintEvent, picture_ && !alpha_ && covers);
    }

    ComPtr<IPicture> picture_;
    QSize size_;
    bool alpha_ = false;
    QPixmap cache_;
    // What the cache was made for: the part of the widget it covers, at which density.
    QSize cacheCovers_;
    qreal cacheRatio_ = 0;
    bool stretch_ = false;
};

} // namespace

Image::Image(Form& form, std::u16string name, Control* container)
    : Control(form, std::move(name), container, new ImageWidget) {
    addEnabledMembers();
    addPictureMembers();
    addProperty<bool>(
        u"Stretch", member::Stretch, [this] { return Variant(stretch_); },
        [this](bool v) {
            setStretch(v);
            return S_OK;
        });
}

void Image::setStretch(bool stretch) {
    stretch_ = stretch;
    static_cast<ImageWidget*>(widget())->setStretch(stretch);
    fitToPicture();
}

void Image::applyPicture() {
    static_cast<ImageWidget*>(widget())->setPicture(picture());
    fitToPicture();
}

void Image::fitToPicture() {
    if (stretch_ || !picture())
        return;
    const QSize size = picture()->size();
    placeAt(left(), top(), static_cast<float>(pixelsToTwipsX(size.width())),
            static_cast<float>(pixelsToTwipsY(size.height())));
}

} // namespace kavento::forms
