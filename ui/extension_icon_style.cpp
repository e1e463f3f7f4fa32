// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/extension_icon_style.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIconEngine>
#include <QImageReader>
#include <QPixmap>
#include <QStyleOption>

namespace kavento::ui {

namespace {

// Qt's own pictures of the horizontal extension arrow, left to right, at the sizes Fusion gives.
constexpr const char* kArrowPictures[] = {
    ":/qt-project.org/styles/commonstyle/images/toolbar-ext-h-8.png",
    ":/qt-project.org/styles/commonstyle/images/toolbar-ext-h-16.png",
    ":/qt-project.org/styles/commonstyle/images/toolbar-ext-h-32.png"};

QIcon arrowIcon() {
    QIcon icon;
    for (const char* path : kArrowPictures) {
        QImageReader reader(QString::fromLatin1(path), "png");
        // PNG is read by Qt itself; a reader allowed to detect formats would still ask every
        // plugin first.
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (image.isNull())
            return {};
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

// The arrow, read when it is first drawn or measured: a menu bar shows it only when its menus
// overflow, which the window's two never do.
class ArrowIconEngine final : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        arrow().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return arrow().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return arrow().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return arrow().availableSizes(mode, state);
    }
    QIconEngine* clone() const override { return new ArrowIconEngine; }
    QString key() const override { return QStringLiteral("kavento.extension-arrow"); }
    bool isNull() override { return arrow().isNull(); }

private:
    static const QIcon& arrow() {
        static const QIcon icon = arrowIcon();
        return icon;
    }
};

} // namespace

ExtensionIconStyle::ExtensionIconStyle(QStyle* base)
    : QProxyStyle(base)
    , answersItself_(base &&
                     base->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0) {}

QIcon ExtensionIconStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                       const QWidget* widget) const {
    const bool rightToLeft =
        option ? option->direction == Qt::RightToLeft : QGuiApplication::isRightToLeft();
    if (answersItself_ && standardIcon == SP_ToolBarHorizontalExtensionButton && !rightToLeft)
        return QIcon(new ArrowIconEngine);
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}

void installExtensionIconStyle() {
    // The proxy takes the current style over (it becomes the style's parent), so setting the
    // proxy keeps that style rather than deleting it.
    QApplication::setStyle(new ExtensionIconStyle(QApplication::style()));
}

} // namespace kavento::ui
