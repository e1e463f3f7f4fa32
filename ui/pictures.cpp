// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pictures.h"

#include <algorithm>
#include <initializer_list>

#include <QFile>
#include <QImageReader>
#include <QString>

// The resources live in this static library; they are registered explicitly, since nothing
// else would keep their initialiser in the program.
static void initPictureResources() {
    Q_INIT_RESOURCE(pictures);
}

namespace kavento::ui {

namespace {

QString resourcePath(const char* name) {
    static const bool initialised = [] {
        initPictureResources();
        return true;
    }();
    (void)initialised;
    return QStringLiteral(":/pictures/") + QLatin1String(name);
}

// The first of the names that exists; an icon file's largest image.
QImage firstPicture(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const QString path = resourcePath(name);
        if (!QFile::exists(path))
            continue;
        QImageReader reader(path);
        QImage best;
        const int count = std::max(1, reader.imageCount());
        for (int i = 0; i < count; ++i) {
            if (i > 0 && !reader.jumpToImage(i))
                break;
            const QImage image = reader.read();
            if (!image.isNull() && image.width() * image.height() > best.width() * best.height())
                best = image;
        }
        if (!best.isNull())
            return best;
    }
    return {};
}

} // namespace

QImage cityMapPicture() {
    return firstPicture({"city_map.jpg"});
}

QSize cityMapSize(bool* alpha) {
    const QString path = resourcePath("city_map.jpg");
    if (!QFile::exists(path))
        return {};
    QImageReader reader(path);
    if (alpha)
        *alpha =
            QImage::toPixelFormat(reader.imageFormat()).alphaUsage() == QPixelFormat::UsesAlpha;
    return reader.size();
}

QImage busPicture() {
    return firstPicture({"bus.png"});
}

QImage lineRowPicture() {
    return firstPicture({"line_icon.ico", "line_icon.png"});
}

QImage hintRowPicture() {
    return firstPicture({"hint_icon.ico", "hint_icon.png"});
}

QIcon windowIcon() {
    const QString path = resourcePath("window_icon.ico");
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

QIcon aboutIcon() {
    const QString path = resourcePath("about_icon.ico");
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

QImage aboutPicture() {
    return firstPicture({"about_icon.ico"});
}

} // namespace kavento::ui
