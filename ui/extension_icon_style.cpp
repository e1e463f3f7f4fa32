// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/extension_icon_style.h"

#include <QApplication>
#include <QGuiApplication>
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

} // namespace

ExtensionIconStyle::ExtensionIconStyle(QStyle* base)
    : QProxyStyle(base)
    , answersItself_(base &&
                     base->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0) {}

QIcon ExtensionIconStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                       const QWidget* widget) const {
    const bool rightToLeft =
        option ? option->direction == Qt::RightToLeft : QGuiApplication::isRightToLeft();
    if (answersItself_ && standardIcon == SP_ToolBarHorizontalExtensionButton && !rightToLeft) {
        // Made once: every menu bar asks.
        static const QIcon arrow = arrowIcon();
        if (!arrow.isNull())
            return arrow;
    }
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}

void installExtensionIconStyle() {
    // The proxy takes the current style over (it becomes the style's parent), so setting the
    // proxy keeps that style rather than deleting it.
    QApplication::setStyle(new ExtensionIconStyle(QApplication::style()));
}

} // namespace kavento::ui
