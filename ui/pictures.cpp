// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pictures.h"

#include "citymap/jpeg_frame.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <span>

#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QResource>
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

// A built-in picture's format, named by its file's ending. Each is read as what it is: a reader
// left to find the format itself asks every image plugin there is, and so loads them all.
QByteArray formatOf(const char* name) {
    const char* dot = std::strrchr(name, '.');
    return dot ? QByteArray(dot + 1) : QByteArray();
}

// A reader of a built-in picture in its own format only. Even with the format named, a reader
// that may detect formats asks every plugin about one that Qt reads itself (PNG), and so loads
// them all.
void readOnly(QImageReader& reader) {
    reader.setAutoDetectImageFormat(false);
}

// The first of the names that exists; an icon file's largest image.
QImage firstPicture(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const QString path = resourcePath(name);
        if (!QFile::exists(path))
            continue;
        QImageReader reader(path, formatOf(name));
        readOnly(reader);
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

// Every image of an icon file, each at its own size.
QIcon iconPicture(const char* name) {
    const QString path = resourcePath(name);
    if (!QFile::exists(path))
        return {};
    QImageReader reader(path, formatOf(name));
    readOnly(reader);
    QIcon icon;
    const int count = std::max(1, reader.imageCount());
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !reader.jumpToImage(i))
            break;
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace

QImage cityMapPicture() {
    return firstPicture({"city_map.jpg"});
}

QSize cityMapSize(bool* alpha) {
    // Read from the frame header alone, so that the start needs no JPEG decoder: the map is
    // decoded only when it first shows. The resource is stored uncompressed, so its bytes are
    // read where the program holds them.
    const QResource resource(resourcePath("city_map.jpg"));
    if (!resource.isValid())
        return {};
    QByteArray unpacked;
    std::span<const unsigned char> bytes;
    if (resource.compressionAlgorithm() == QResource::NoCompression) {
        bytes = {reinterpret_cast<const unsigned char*>(resource.data()),
                 static_cast<std::size_t>(resource.size())};
    } else {
        unpacked = resource.uncompressedData();
        bytes = {reinterpret_cast<const unsigned char*>(unpacked.constData()),
                 static_cast<std::size_t>(unpacked.size())};
    }
    // A JPEG picture never has an alpha channel.
    if (alpha)
        *alpha = false;
    const std::optional<citymap::FrameSize> frame = citymap::jpegFrameSize(bytes);
    return frame ? QSize(frame->width, frame->height) : QSize();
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
    return iconPicture("window_icon.ico");
}

QIcon aboutIcon() {
    return iconPicture("about_icon.ico");
}

QImage aboutPicture() {
    return firstPicture({"about_icon.ico"});
}

} // namespace kavento::ui
