// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pictures.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include <QFile>
#include <QImageReader>
#include <QPixmap>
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

QSize jpegFrameSize(QIODevice& file) {
    // Markers that stand alone, without a length: TEM, RST0 to RST7, SOI.
    const auto standsAlone = [](unsigned marker) {
        return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);
    };
    unsigned char start[2];
    if (file.read(reinterpret_cast<char*>(start), 2) != 2 || start[0] != 0xFF || start[1] != 0xD8)
        return {};
    while (true) {
        char byte = 0;
        if (!file.getChar(&byte) || static_cast<unsigned char>(byte) != 0xFF)
            return {};
        // A marker may be preceded by any number of fill bytes 0xFF.
        do {
            if (!file.getChar(&byte))
                return {};
        } while (static_cast<unsigned char>(byte) == 0xFF);
        const unsigned marker = static_cast<unsigned char>(byte);
        if (standsAlone(marker))
            continue;
        // The scan, or the end of the image, before any frame header: no size to be had.
        if (marker == 0xDA || marker == 0xD9)
            return {};
        unsigned char field[2];
        if (file.read(reinterpret_cast<char*>(field), 2) != 2)
            return {};
        const unsigned length = field[0] << 8 | field[1];
        if (length < 2)
            return {};
        // SOF0 to SOF15; C4 (DHT), C8 (JPG) and CC (DAC) share the range but are no frames.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            unsigned char frame[5];
            if (length < 7 || file.read(reinterpret_cast<char*>(frame), 5) != 5)
                return {};
            const int height = frame[1] << 8 | frame[2];
            const int width = frame[3] << 8 | frame[4];
            // A height of 0 would be given later by a DNL marker; the map never does that.
            if (width == 0 || height == 0)
                return {};
            return QSize(width, height);
        }
        if (!file.seek(file.pos() + length - 2))
            return {};
    }
}

QImage cityMapPicture() {
    return firstPicture({"city_map.jpg"});
}

QSize cityMapSize(bool* alpha) {
    // Read from the frame header alone, so that the start needs no JPEG decoder: the map is
    // decoded only when it first shows.
    QFile file(resourcePath("city_map.jpg"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A JPEG picture never has an alpha channel.
    if (alpha)
        *alpha = false;
    return jpegFrameSize(file);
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
