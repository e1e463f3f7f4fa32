// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the program's built-in pictures into a folder (normally ui/pictures) together with
// the resource file that lists them. The output depends only on the network table and the
// fonts, so running it again on the same input gives the same bytes.
//
// Usage: kavento_picture_maker --table <network.tsv> --out <folder> [--icons <folder>]
// (--icons: the desktop's icons of the program, normally packaging/icons).

#include "citymap/city_map.h"
#include "citymap/network_geography.h"
#include "tools/pictures/exif_jpeg.h"
#include "tools/pictures/icon_file.h"
#include "tools/pictures/small_pictures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

using namespace kavento::pictures;
using namespace kavento::citymap;

// The map's file size is tuned into this window (bytes).
constexpr qsizetype kMapBytesMin = 389120;
// The quality search takes the size nearest kMapBytesTarget among the sizes that fall between
// kMapBytesMin and kMapBytesMax.
constexpr qsizetype kMapBytesMax = 430000;
constexpr qsizetype kMapBytesTarget = 410000;

// All progress and error messages go to standard error.
void say(const QString& text) {
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

// The map records which table it was drawn from, so a test can tell a stale map.
QString tableFingerprint(const QByteArray& bytes) {
    // FNV-1a 64-bit: each byte is XORed in and then multiplied by the FNV prime. The result is
    // printed as 16 zero-padded hex digits.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return QStringLiteral("%1").arg(hash, 16, 16, QLatin1Char('0'));
}

bool writeFile(const QDir& dir, const QString& name, const QByteArray& bytes) {
    // QSaveFile replaces the target only on commit(), so a failed write leaves any earlier file in
    // place.
    QSaveFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        say(dir.filePath(name) + QStringLiteral(": ") + file.errorString());
        return false;
    }
    return true;
}

std::optional<QByteArray> png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setCompression(100);
    if (!writer.write(image)) {
        return std::nullopt;
    }
    return bytes;
}

// Reads a written picture back the way the program will, as a last check.
bool readsBack(const QByteArray& bytes, const QSize& expected, const QString& name) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QImage image = reader.read();
    if (image.isNull() || image.size() != expected) {
        say(QStringLiteral("%1 does not read back as a %2x%3 picture")
                .arg(name)
                .arg(expected.width())
                .arg(expected.height()));
        return false;
    }
    return true;
}

std::optional<QByteArray> cityMapJpeg(const NetworkGeography& geography,
                                      const QString& fingerprint) {
    MapFigures figures;
    // drawCityMap fills figures with the counts that are logged below.
    const QImage map = drawCityMap(geography, &figures);
    say(QStringLiteral(
            "map: %1 stops (%2 termini, %3 interchanges), %4 road segments, "
            "%5 names placed (%6 with leader lines), %7 skipped, %8 termini or interchanges "
            "without a name, %9 m per pixel")
            .arg(figures.stops)
            .arg(figures.termini)
            .arg(figures.interchanges)
            .arg(figures.roadSegments)
            .arg(figures.labelsPlaced)
            .arg(figures.labelsWithLeaders)
            .arg(figures.labelsSkipped)
            .arg(figures.requiredLabelsSkipped)
            .arg(figures.metresPerPixel, 0, 'f', 1));

    // The fixed software name and date-time keep repeated runs byte-identical.
    ExifFields exif;
    // The title's figures, so that a check can hold them against the table.
    exif.description = QStringLiteral("Kavento city bus map; %1 lines, %2 stop names; network "
                                      "table fnv1a64 %3")
                           .arg(geography.lines.size())
                           .arg(geography.stopNames)
                           .arg(fingerprint);
    exif.software = QStringLiteral("Kavento");
    exif.dateTime = QStringLiteral("2004:03:18 12:00:00");
    exif.width = map.width();
    exif.height = map.height();
    const QByteArray payload = buildExifPayload(exif);

    std::optional<QByteArray> best;
    int bestQuality = 0;
    // Qualities are tried from 100 downward, and the loop stops at the first size below the
    // minimum. If 92 gives 418000 and 91 gives 407000, for example, 91 wins at 3000 from the
    // target, and a 386000 at 90 ends the search.
    for (int quality = 100; quality >= 50; --quality) {
        const auto jpeg = insertExif(encodeBaselineJpeg(map, quality), payload);
        // This also catches a failed encode, since its empty output is rejected by insertExif.
        if (!jpeg) {
            say(QStringLiteral("the JPEG writer gave a stream that cannot take an Exif header"));
            return std::nullopt;
        }
        const qsizetype size = jpeg->size();
        // A strict comparison keeps the higher quality when two sizes are equally far from the
        // target.
        if (size >= kMapBytesMin && size <= kMapBytesMax &&
            (!best ||
             std::abs(size - kMapBytesTarget) < std::abs(best->size() - kMapBytesTarget))) {
            best = jpeg;
            bestQuality = quality;
        }
        if (size < kMapBytesMin) {
            break;
        }
    }
    // This is reached when no quality from 100 down to where the loop stopped gave a size within
    // the window.
    if (!best) {
        say(QStringLiteral("no JPEG quality gives a map of %1 to %2 bytes")
                .arg(kMapBytesMin)
                .arg(kMapBytesMax));
        return std::nullopt;
    }
    say(QStringLiteral("map: JPEG quality %1, %2 bytes").arg(bestQuality).arg(best->size()));
    return best;
}

// File names are inserted as they are, relative to the resource file, under the /pictures prefix.
QString resourceFile(const QStringList& files) {
    QString qrc = QStringLiteral("<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n"
                                 "<qresource prefix=\"/pictures\">\n");
    for (const QString& file : files) {
        qrc += QStringLiteral("    <file>%1</file>\n").arg(file);
    }
    qrc += QStringLiteral("</qresource>\n</RCC>\n");
    return qrc;
}

int run(const QString& tablePath, const QString& outPath) {
    QFile table(tablePath);
    if (!table.open(QIODevice::ReadOnly)) {
        say(tablePath + QStringLiteral(": ") + table.errorString());
        return 1;
    }
    // The fingerprint is taken from the raw bytes of the same file that loadNetworkGeography
    // reads.
    const QString fingerprint = tableFingerprint(table.readAll());
    QString error;
    const auto geography = loadNetworkGeography(tablePath, &error);
    if (!geography) {
        say(error);
        return 1;
    }
    QDir out(outPath);
    // mkpath also creates any missing parent folders.
    if (!out.exists() && !QDir().mkpath(outPath)) {
        say(outPath + QStringLiteral(": cannot create the folder"));
        return 1;
    }

    // Every picture is built before anything is written, so a failure in building writes no file.
    const auto map = cityMapJpeg(*geography, fingerprint);
    const auto bus = png(drawBusPicture());
    // Each icon file may hold several sizes. The sizes expected in pictures below match the first
    // entry of each.
    const auto lineIcon = buildIconFile({{drawLineIcon(48), 32, {}}, {drawLineIcon(16), 32, {}}});
    const auto windowIcon = buildIconFile({
        {drawWindowIcon(32), 4, windowIconPalette()},
        {drawWindowIcon(16), 4, windowIconPalette()},
    });
    const auto hintIcon = buildIconFile({{drawHintIcon(32), 32, {}}, {drawHintIcon(16), 32, {}}});
    const auto aboutIcon = buildIconFile({{drawAboutIcon(), 24, {}}});
    if (!map || !bus || !lineIcon || !windowIcon || !hintIcon || !aboutIcon) {
        say(QStringLiteral("a picture could not be made"));
        return 1;
    }
    // bytes refers to the contents of the optionals above, which live until run returns.
    const struct {
        QString name;
        const QByteArray& bytes;
        QSize size;
    } pictures[] = {
        {QStringLiteral("city_map.jpg"), *map, QSize(kMapWidth, kMapHeight)},
        {QStringLiteral("bus.png"), *bus, QSize(218, 139)},
        {QStringLiteral("window_icon.ico"), *windowIcon, QSize(32, 32)},
        {QStringLiteral("line_icon.ico"), *lineIcon, QSize(48, 48)},
        {QStringLiteral("hint_icon.ico"), *hintIcon, QSize(32, 32)},
        {QStringLiteral("about_icon.ico"), *aboutIcon, QSize(48, 48)},
    };
    QStringList names;
    // Pictures are checked and written one at a time. A later failure leaves the earlier files
    // written and no resource file.
    for (const auto& picture : pictures) {
        if (!readsBack(picture.bytes, picture.size, picture.name) ||
            !writeFile(out, picture.name, picture.bytes)) {
            return 1;
        }
        names.append(picture.name);
        say(QStringLiteral("%1: %2 bytes").arg(picture.name).arg(picture.bytes.size()));
    }
    // The resource file is written last and lists exactly the pictures written above.
    return writeFile(out, QStringLiteral("pictures.qrc"), resourceFile(names).toUtf8()) ? 0 : 1;
}

// The desktop's icons of the program, for the hicolor theme: <folder>/<N>x<N>/<id>.png and
// <folder>/scalable/<id>.svg.
int writeDesktopIcons(const QString& folderPath) {
    const QString name = QStringLiteral("example.kavento_guide.Kavento");
    // Each size goes to its own NxN folder under the same file name.
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString sizeName = QStringLiteral("%1x%1").arg(size);
        const auto bytes = png(drawDesktopIcon(size));
        if (!bytes || !QDir().mkpath(folderPath + QLatin1Char('/') + sizeName) ||
            !readsBack(*bytes, QSize(size, size), name) ||
            !writeFile(QDir(folderPath + QLatin1Char('/') + sizeName),
                       name + QStringLiteral(".png"), *bytes)) {
            say(QStringLiteral("the %1 icon could not be made").arg(sizeName));
            return 1;
        }
    }
    if (!QDir().mkpath(folderPath + QStringLiteral("/scalable")) ||
        !writeFile(QDir(folderPath + QStringLiteral("/scalable")), name + QStringLiteral(".svg"),
                   desktopIconSvg())) {
        return 1;
    }
    say(QStringLiteral("desktop icons: %1").arg(folderPath));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Fonts come through fontconfig; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype table = args.indexOf(QStringLiteral("--table"));
    const qsizetype out = args.indexOf(QStringLiteral("--out"));
    const qsizetype icons = args.indexOf(QStringLiteral("--icons"));
    // The argument count must be exactly 5, or 7 with --icons, counting the program name. Each
    // flag must come after the program name and be followed by a value.
    if (args.size() != (icons < 0 ? 5 : 7) || table < 1 || out < 1 || table + 1 >= args.size() ||
        out + 1 >= args.size() || icons + 1 >= args.size()) {
        say(QStringLiteral("usage: kavento_picture_maker --table <network.tsv> --out <folder> "
                           "[--icons <folder>]"));
        return 2;
    }
    const int status = run(args[table + 1], args[out + 1]);
    // Desktop icons are written only after run succeeds. Exit status is 2 for a usage error and 1
    // for any other failure.
    return status != 0 || icons < 0 ? status : writeDesktopIcons(args[icons + 1]);
}
