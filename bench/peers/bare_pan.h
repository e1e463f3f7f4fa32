// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The peers of the map's drag, two bare Qt ways of panning the same picture: a widget that
// scrolls what it shows and paints what comes into view, with no scroll bars at all (the floor),
// and a scroll area, as a plain Qt program shows a picture larger than its window, with the
// area's own two bars. The pointer that holds the picture moves it by whole steps of a
// hundredth of the span, as the map's bars do.

#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace kavento::bench {

// The value of the nearest hundredth of `span` to `wanted`, within 0 to `span`.
inline int nearestHundredth(int wanted, int span) {
    if (span <= 0)
        return 0;
    const double hundredths = std::clamp(std::round(100.0 * wanted / span), 0.0, 100.0);
    return static_cast<int>(std::lround(hundredths * span / 100));
}

class BarePan final : public QWidget {
public:
    BarePan(const QImage& picture, QWidget* parent)
        : QWidget(parent)
        , pixmap_(QPixmap::fromImage(picture)) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        grab_ = event->position().toPoint();
        grabOffset_ = offset_;
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        const QPoint moved = grab_ - event->position().toPoint();
        const QPoint next(
            nearestHundredth(grabOffset_.x() + moved.x(), pixmap_.width() - width()),
            nearestHundredth(grabOffset_.y() + moved.y(), pixmap_.height() - height()));
        if (next == offset_)
            return;
        const QPoint by = offset_ - next;
        offset_ = next;
        scroll(by.x(), by.y());
    }
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        const QRect exposed = event->rect();
        painter.drawPixmap(exposed, pixmap_, exposed.translated(offset_));
    }

private:
    QPixmap pixmap_;
    QPoint offset_;
    QPoint grab_;
    QPoint grabOffset_;
};

class BareScrollArea final : public QScrollArea {
public:
    BareScrollArea(const QImage& picture, QWidget* parent)
        : QScrollArea(parent) {
        auto* label = new QLabel;
        label->setPixmap(QPixmap::fromImage(picture));
        label->resize(picture.size());
        setWidget(label);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        viewport()->installEventFilter(this);
        label->installEventFilter(this);
    }

    // Sized so that the picture shows through `size`, the bars beside it.
    void setShownSize(const QSize& size) {
        resize(size + QSize(verticalScrollBar()->sizeHint().width(),
                            horizontalScrollBar()->sizeHint().height()));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) {
            grab_ = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            grabValues_ = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
        } else if (event->type() == QEvent::MouseMove &&
                   (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton)) {
            const QPoint moved =
                grab_ - static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            step(horizontalScrollBar(), grabValues_.x() + moved.x());
            step(verticalScrollBar(), grabValues_.y() + moved.y());
        }
        return QScrollArea::eventFilter(watched, event);
    }

private:
    static void step(QScrollBar* bar, int wanted) {
        bar->setValue(nearestHundredth(wanted, bar->maximum()));
    }

    QPoint grab_;
    QPoint grabValues_;
};

} // namespace kavento::bench
