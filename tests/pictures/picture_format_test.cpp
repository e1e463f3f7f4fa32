// SPDX-License-Identifier: GPL-3.0-or-later
// Checks the committed pictures byte by byte: the city map's JPEG structure and Exif header,
// the icons' sizes and colour depths, and that the resource file lists them all. Qt then
// decodes each one the way the program will.

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// Paths set at compile time as preprocessor names, so the tests read the committed files in place.
const std::filesystem::path kPictures = KAVENTO_PICTURES_DIR;
const std::filesystem::path kNetworkTable = KAVENTO_NETWORK_TABLE;

using Bytes = std::vector<unsigned char>;

// Reads a whole file as bytes. A file that cannot be opened yields an empty vector, which the
// tests then reject by size or header checks.
Bytes readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Big-endian 16 bits: the bytes FF D8 give 0xFFD8. vector::at throws on a truncated file instead
// of reading past its end, and GoogleTest reports that as a failure of the test.
unsigned be16(const Bytes& b, std::size_t at) {
    return b.at(at) << 8 | b.at(at + 1);
}
// Little-endian 16 bits, as in an "II" TIFF header or an icon file: the bytes 2A 00 give 42.
unsigned le16(const Bytes& b, std::size_t at) {
    return b.at(at) | b.at(at + 1) << 8;
}
// Joins two big-endian halves, high half first: the bytes 00 00 05 DC give 1500.
std::uint32_t be32(const Bytes& b, std::size_t at) {
    return std::uint32_t{be16(b, at)} << 16 | be16(b, at + 2);
}
std::uint32_t le32(const Bytes& b, std::size_t at) {
    return le16(b, at) | std::uint32_t{le16(b, at + 2)} << 16;
}

// One JPEG marker segment. Offsets count from the start of the file.
struct Segment {
    unsigned marker;
    std::size_t payload; // offset of the bytes after the length field
    std::size_t length;  // payload length
};

// The marker segments up to and including start-of-scan; fails the test on a broken chain.
std::vector<Segment> jpegSegments(const Bytes& jpeg) {
    std::vector<Segment> segments;
    // Walking starts after the 2-byte SOI. Each segment is FF, a marker byte and a 2-byte length
    // that counts itself but not the marker. So an APP1 at offset 2 with length 0x1000 has its
    // payload at 6, holds 4094 bytes, and the next marker is at 4100. The at + 4 bound keeps the
    // length read inside the file.
    std::size_t at = 2;
    while (at + 4 <= jpeg.size()) {
        EXPECT_EQ(jpeg[at], 0xFF) << "marker expected at " << at;
        if (jpeg[at] != 0xFF) {
            break;
        }
        const unsigned marker = jpeg[at + 1];
        const std::size_t length = be16(jpeg, at + 2);
        segments.push_back({marker, at + 4, length - 2});
        // Start-of-scan ends the walk, because entropy-coded data follows it with no length to
        // skip by.
        if (marker == 0xDA) {
            break;
        }
        at += 2 + length;
    }
    return segments;
}

// Reads the value of a tag from a little-endian TIFF IFD; strings come back without the NUL.
struct TiffValue {
    unsigned type = 0;
    std::uint32_t count = 0;
    std::uint32_t number = 0; // SHORT/LONG
    std::string text;         // ASCII
};

// The IFD starts with a 2-byte entry count, then 12-byte entries: tag (2), type (2), count (4),
// and a value or offset (4). SHORT and LONG values sit inline at e + 8. Offsets are relative to
// the TIFF header, which is why callers pass the TIFF bytes cut out of APP1. Only the first entry
// with the tag is returned.
std::optional<TiffValue> tiffTag(const Bytes& tiff, std::uint32_t ifd, unsigned tag) {
    const unsigned entries = le16(tiff, ifd);
    for (unsigned i = 0; i < entries; ++i) {
        const std::size_t e = ifd + 2 + 12 * i;
        if (le16(tiff, e) != tag) {
            continue;
        }
        TiffValue v;
        v.type = le16(tiff, e + 2);
        v.count = le32(tiff, e + 4);
        if (v.type == 3) {
            v.number = le16(tiff, e + 8);
        } else if (v.type == 4) {
            v.number = le32(tiff, e + 8);
        } else if (v.type == 2) {
            // An ASCII value of up to 4 bytes, NUL included, fits inline; a longer one lies at the
            // stored offset. "Kavento" has a count of 8, so it is read from that offset.
            const std::size_t at = v.count <= 4 ? e + 8 : le32(tiff, e + 8);
            v.text.assign(tiff.begin() + at, tiff.begin() + at + v.count - 1);
        }
        return v;
    }
    return std::nullopt;
}

// 64-bit FNV-1a: starting from the standard offset basis, each byte is XORed in and then
// multiplied by the FNV prime. The result is printed as 16 lowercase hex digits with leading
// zeros, the form the map's description stores.
std::string fnv1a64(const Bytes& bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    // 16 hex digits plus the terminating NUL.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// Checks the map's size window, SOI and EOI, that exactly one frame header exists and that it is
// SOF0, and that the single scan covers all three components.
TEST(CityMap, IsABaselineThreeComponentJpegOfTheMapsSize) {
    const Bytes jpeg = readBytes(kPictures / "city_map.jpg");
    // About 400 KB: between 380 KiB and 430 kB.
    EXPECT_GE(jpeg.size(), 389120u);
    EXPECT_LE(jpeg.size(), 430000u);
    ASSERT_GT(jpeg.size(), 4u);
    ASSERT_EQ(be16(jpeg, 0), 0xFFD8u) << "starts with SOI";
    EXPECT_EQ(be16(jpeg, jpeg.size() - 2), 0xFFD9u) << "ends with EOI";

    const std::vector<Segment> segments = jpegSegments(jpeg);
    ASSERT_FALSE(segments.empty());
    EXPECT_EQ(segments.back().marker, 0xDAu) << "reaches the scan";
    int frames = 0;
    for (const Segment& s : segments) {
        // The SOF markers are C0 to CF, except C4 (Huffman tables), C8 (reserved) and CC
        // (arithmetic conditioning).
        const bool frame = s.marker >= 0xC0 && s.marker <= 0xCF && s.marker != 0xC4 &&
                           s.marker != 0xC8 && s.marker != 0xCC;
        if (!frame) {
            continue;
        }
        ++frames;
        EXPECT_EQ(s.marker, 0xC0u) << "baseline DCT (SOF0), not progressive or extended";
        // The frame header holds precision (1 byte), height (2), width (2) and the component count
        // (1), then 3 bytes per component. That puts component c's id at payload + 6 + 3c.
        EXPECT_EQ(jpeg[s.payload], 8) << "8-bit samples";
        EXPECT_EQ(be16(jpeg, s.payload + 1), 1034u) << "height";
        EXPECT_EQ(be16(jpeg, s.payload + 3), 1500u) << "width";
        ASSERT_EQ(jpeg[s.payload + 5], 3) << "three colour components";
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(jpeg[s.payload + 6 + 3 * c], c + 1) << "component ids Y, Cb, Cr";
        }
    }
    EXPECT_EQ(frames, 1);
    // One scan holding all three components (a baseline, non-progressive stream).
    EXPECT_EQ(jpeg[segments.back().payload], 3);
}

// The Exif block must be the first segment. After "Exif\0\0" comes a TIFF header: "II" (0x4949)
// for little-endian, the magic number 42, and the offset of IFD0. Tags read: 0x0131 Software,
// 0x0132 DateTime, 0x8769 pointer to the Exif IFD, and 0xA002 and 0xA003 for the pixel width and
// height.
TEST(CityMap, CarriesAnExifHeaderRightAfterSoi) {
    const Bytes jpeg = readBytes(kPictures / "city_map.jpg");
    const std::vector<Segment> segments = jpegSegments(jpeg);
    ASSERT_FALSE(segments.empty());
    const Segment& app1 = segments.front();
    ASSERT_EQ(app1.marker, 0xE1u);
    // The APP1 payload needs room for the 6-byte Exif identifier and the 8-byte TIFF header.
    ASSERT_GT(app1.length, 6u + 8u);
    ASSERT_EQ(std::string(jpeg.begin() + app1.payload, jpeg.begin() + app1.payload + 6),
              std::string("Exif\0\0", 6));
    const Bytes tiff(jpeg.begin() + app1.payload + 6, jpeg.begin() + app1.payload + app1.length);
    ASSERT_EQ(le16(tiff, 0), 0x4949u) << "little-endian TIFF";
    ASSERT_EQ(le16(tiff, 2), 42u);
    const std::uint32_t ifd0 = le32(tiff, 4);
    ASSERT_LT(ifd0 + 2u, tiff.size());

    const auto software = tiffTag(tiff, ifd0, 0x0131);
    ASSERT_TRUE(software);
    EXPECT_EQ(software->text, "Kavento");
    const auto dateTime = tiffTag(tiff, ifd0, 0x0132);
    ASSERT_TRUE(dateTime);
    EXPECT_EQ(dateTime->count, 20u) << "YYYY:MM:DD HH:MM:SS and NUL";
    const auto exifIfd = tiffTag(tiff, ifd0, 0x8769);
    ASSERT_TRUE(exifIfd);
    ASSERT_LT(exifIfd->number + 2u, tiff.size());
    const auto width = tiffTag(tiff, exifIfd->number, 0xA002);
    const auto height = tiffTag(tiff, exifIfd->number, 0xA003);
    ASSERT_TRUE(width && height);
    EXPECT_EQ(width->number, 1500u);
    EXPECT_EQ(height->number, 1034u);
    // TIFF requires entries in ascending tag order. The strict comparison also catches a tag that
    // appears twice, and starting from 0 accepts any first tag.
    for (const std::uint32_t ifd : {ifd0, exifIfd->number}) {
        unsigned previous = 0;
        for (unsigned i = 0; i < le16(tiff, ifd); ++i) {
            const unsigned tag = le16(tiff, ifd + 2 + 12 * i);
            EXPECT_GT(tag, previous) << "tags in ascending order";
            previous = tag;
        }
    }
}

// The map is drawn from the stop coordinates of the network table: a map made from another
// version of the table no longer agrees with what a passenger queries.
TEST(CityMap, WasDrawnFromTheCurrentNetworkTable) {
    // The ImageDescription tag (0x010E) holds "fnv1a64 " followed by 16 hex digits. They must
    // match the hash of the network table as it is now.
    const Bytes jpeg = readBytes(kPictures / "city_map.jpg");
    const std::vector<Segment> segments = jpegSegments(jpeg);
    ASSERT_FALSE(segments.empty());
    const Segment& app1 = segments.front();
    ASSERT_EQ(app1.marker, 0xE1u);
    const Bytes tiff(jpeg.begin() + app1.payload + 6, jpeg.begin() + app1.payload + app1.length);
    const auto description = tiffTag(tiff, le32(tiff, 4), 0x010E);
    ASSERT_TRUE(description);
    const std::string key = "fnv1a64 ";
    const std::size_t at = description->text.find(key);
    ASSERT_NE(at, std::string::npos) << description->text;
    EXPECT_EQ(description->text.substr(at + key.size(), 16), fnv1a64(readBytes(kNetworkTable)))
        << "data/network.tsv changed since the map was drawn; draw it again with "
           "`cmake --build <build> --target kavento_pictures`";
}

// The map's title counts the lines and the stop names the program loads (the stop list), and
// says so; the description carries the same figures for this check.
TEST(CityMap, StatesTheLinesAndStopNamesOfTheTable) {
    // A record counts as a line when it begins with "route\t" and as a stop name when it begins
    // with "station\t"; rfind(x, 0) == 0 is a prefix test. With 12 routes and 340 stations, the
    // description must contain "12 lines, 340 stop names".
    std::ifstream table(kNetworkTable);
    int lines = 0;
    int stopNames = 0;
    for (std::string record; std::getline(table, record);) {
        lines += record.rfind("route\t", 0) == 0 ? 1 : 0;
        stopNames += record.rfind("station\t", 0) == 0 ? 1 : 0;
    }
    ASSERT_GT(lines, 0);
    ASSERT_GT(stopNames, 0);
    const Bytes jpeg = readBytes(kPictures / "city_map.jpg");
    const std::vector<Segment> segments = jpegSegments(jpeg);
    ASSERT_FALSE(segments.empty());
    const Segment& app1 = segments.front();
    const Bytes tiff(jpeg.begin() + app1.payload + 6, jpeg.begin() + app1.payload + app1.length);
    const auto description = tiffTag(tiff, le32(tiff, 4), 0x010E);
    ASSERT_TRUE(description);
    const std::string figures =
        std::to_string(lines) + " lines, " + std::to_string(stopNames) + " stop names";
    EXPECT_NE(description->text.find(figures), std::string::npos) << description->text;
}

// One image of an icon file. Directory values come from its 16-byte entry; header values come from
// the image's 40-byte bitmap header.
struct IconDirEntry {
    unsigned width;
    unsigned height;
    unsigned colourCount;
    unsigned bitCount;   // from the directory
    unsigned headerBits; // from the bitmap header
    unsigned headerWidth;
    unsigned headerHeight; // twice the height: colour bits and mask
};

// After a 6-byte header (reserved 0, type 1, count), each 16-byte directory entry holds width,
// height, colour count, a reserved byte, planes, bit count, data size and data offset. A width or
// height byte of 0 means 256. In the bitmap header, the width is at +4, the height at +8 and the
// bit count at +14.
std::vector<IconDirEntry> iconEntries(const Bytes& ico) {
    std::vector<IconDirEntry> entries;
    if (ico.size() < 6 || le16(ico, 0) != 0 || le16(ico, 2) != 1) {
        ADD_FAILURE() << "not an icon file";
        return entries;
    }
    for (unsigned i = 0; i < le16(ico, 4); ++i) {
        const std::size_t e = 6 + 16 * i;
        const std::uint32_t size = le32(ico, e + 8);
        const std::uint32_t offset = le32(ico, e + 12);
        // The sum is taken in size_t so that a huge offset plus size cannot wrap around in 32 bits
        // and pass the check.
        EXPECT_LE(std::size_t{offset} + size, ico.size()) << "entry " << i << " inside the file";
        EXPECT_EQ(le32(ico, offset), 40u) << "bitmap header";
        entries.push_back({ico[e] == 0 ? 256u : ico[e], ico[e + 1] == 0 ? 256u : ico[e + 1],
                           ico[e + 2], le16(ico, e + 6), le16(ico, offset + 14),
                           le32(ico, offset + 4), le32(ico, offset + 8)});
    }
    return entries;
}

struct PngHeader {
    std::uint32_t width;
    std::uint32_t height;
    unsigned bitDepth;
    unsigned colourType;
};

// A PNG starts with an 8-byte signature, then the IHDR chunk: length (4), type (4), then width,
// height, bit depth and colour type. 33 bytes is 8 + 4 + 4 + 13 data bytes + 4 CRC bytes.
std::optional<PngHeader> pngHeader(const Bytes& png) {
    const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (png.size() < 33 || !std::equal(signature.begin(), signature.end(), png.begin()) ||
        std::string(png.begin() + 12, png.begin() + 16) != "IHDR") {
        return std::nullopt;
    }
    return PngHeader{be32(png, 16), be32(png, 20), png[24], png[25]};
}

// Each entry is checked in file order. The directory's bit count and the bitmap header's must
// agree, and the header height is doubled because the colour bits and the mask are stored one
// above the other.
TEST(Icons, HaveTheirSizesAndColourDepths) {
    struct Expected {
        const char* file;
        std::vector<std::pair<unsigned, unsigned>> sizeAndBits;
    };
    const Expected table[] = {
        {"window_icon.ico", {{32, 4}, {16, 4}}}, // 16 colours
        {"line_icon.ico", {{48, 32}, {16, 32}}},
        {"hint_icon.ico", {{32, 32}, {16, 32}}},
        {"about_icon.ico", {{48, 24}}}, // 24-bit colour
    };
    for (const Expected& expected : table) {
        SCOPED_TRACE(expected.file);
        const auto entries = iconEntries(readBytes(kPictures / expected.file));
        ASSERT_EQ(entries.size(), expected.sizeAndBits.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto [size, bits] = expected.sizeAndBits[i];
            EXPECT_EQ(entries[i].width, size);
            EXPECT_EQ(entries[i].height, size);
            EXPECT_EQ(entries[i].bitCount, bits);
            EXPECT_EQ(entries[i].headerBits, bits);
            EXPECT_EQ(entries[i].headerWidth, size);
            EXPECT_EQ(entries[i].headerHeight, 2 * size);
            // Only a 4-bit palette names its colour count, 2⁴ = 16; deeper images record 0.
            EXPECT_EQ(entries[i].colourCount, bits == 4 ? 16u : 0u);
        }
    }
}

TEST(Pictures, BusPictureHasItsSize) {
    const auto bus = pngHeader(readBytes(kPictures / "bus.png"));
    ASSERT_TRUE(bus);
    EXPECT_EQ(bus->width, 218u);
    EXPECT_EQ(bus->height, 139u);
    EXPECT_EQ(bus->bitDepth, 8u);
    // In PNG, colour type 2 is truecolour without an alpha channel.
    EXPECT_EQ(bus->colourType, 2u) << "opaque RGB: the picture fills its corner of the window";
}

// Decoding, as the program does, catches a broken stream that the headers would not show.
TEST(Pictures, DecodeAtTheirSizesAndAreAllListedAsResources) {
    // The first image a reader decodes gives the size checked. For icons this is the first
    // directory entry, for example 32 for window_icon.ico.
    const struct {
        const char* file;
        int width;
        int height;
        int images; // entries of an icon file; 0 where not counted
    } table[] = {
        {"city_map.jpg", 1500, 1034, 0}, {"bus.png", 218, 139, 0},
        {"window_icon.ico", 32, 32, 2},  {"line_icon.ico", 48, 48, 2},
        {"hint_icon.ico", 32, 32, 2},    {"about_icon.ico", 48, 48, 1},
    };
    std::ifstream qrcFile(kPictures / "pictures.qrc");
    const std::string qrc((std::istreambuf_iterator<char>(qrcFile)),
                          std::istreambuf_iterator<char>());
    for (const auto& row : table) {
        SCOPED_TRACE(row.file);
        EXPECT_NE(qrc.find(std::string("<file>") + row.file + "</file>"), std::string::npos);
        QImageReader reader(QString::fromStdString((kPictures / row.file).string()));
        if (row.images > 0) {
            EXPECT_EQ(reader.imageCount(), row.images);
        }
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(image.width(), row.width);
        EXPECT_EQ(image.height(), row.height);
    }
    // The window icon shows at most 16 colours, opaque inside and transparent round the bus.
    QImageReader reader(QString::fromStdString((kPictures / "window_icon.ico").string()));
    // Converting to ARGB32 lets qAlpha read real alpha values, whatever format the decoder
    // returned.
    const QImage icon = reader.read().convertToFormat(QImage::Format_ARGB32);
    std::set<QRgb> colours;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            const QRgb p = icon.pixel(x, y);
            // Every pixel must be fully transparent or fully opaque.
            EXPECT_TRUE(qAlpha(p) == 0 || qAlpha(p) == 255);
            if (qAlpha(p) == 255) {
                colours.insert(p);
            }
        }
    }
    EXPECT_LE(colours.size(), 16u);
    EXPECT_GE(colours.size(), 8u) << "a picture, not a blot";
    // The corner pixel must be transparent and the centre pixel opaque.
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(icon.pixel(16, 16)), 255);
}

// At 16 and 32 pixels, the desktop PNGs must equal the window icon's two frames pixel for pixel.
// Every other size is compared after scaling. The scalable SVG must use a 32-unit viewBox and draw
// at least one rect.
TEST(Icons, DesktopIconsShowTheWindowIconsDesignAtEverySize) {
    const std::filesystem::path icons = KAVENTO_DESKTOP_ICONS_DIR;
    const QString name = QStringLiteral("example.kavento_guide.Kavento");
    QImageReader window(QString::fromStdString((kPictures / "window_icon.ico").string()));
    // Frames are kept in file order, 32 then 16, as the Icons test above requires.
    std::vector<QImage> frames; // 32, then 16
    for (int i = 0; i < window.imageCount(); ++i) {
        window.jumpToImage(i);
        frames.push_back(window.read().convertToFormat(QImage::Format_ARGB32));
    }
    ASSERT_EQ(frames.size(), 2u);
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const QString file = QString::fromStdString(
            (icons / (std::to_string(size) + "x" + std::to_string(size))).string() + "/" +
            name.toStdString() + ".png");
        const QImage icon = QImage(file).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(icon.isNull()) << file.toStdString();
        ASSERT_EQ(icon.size(), QSize(size, size));
        if (size == 16 || size == 32) { // the window icon itself
            EXPECT_EQ(icon, frames[size == 32 ? 0 : 1]);
            continue;
        }
        // Drawn smoothly at its size, it still looks like the 32-pixel icon at the smaller size.
        const int common = std::min(size, 32);
        // Both images are smoothly scaled to common, which is min(size, 32). So the 24-pixel icon
        // is compared with the 32-pixel frame shrunk to 24, and every larger icon is shrunk to 32.
        const auto scaled = [&](const QImage& image) {
            return image.scaled(common, common, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        };
        const QImage small = scaled(icon);
        const QImage window32 = scaled(frames[0]);
        double difference = 0;
        for (int y = 0; y < common; ++y) {
            for (int x = 0; x < common; ++x) {
                const QRgb a = small.pixel(x, y);
                const QRgb b = window32.pixel(x, y);
                difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                              std::abs(qBlue(a) - qBlue(b)) + std::abs(qAlpha(a) - qAlpha(b));
            }
        }
        // Mean absolute difference per channel per pixel, on the 0 to 255 scale. At common = 32,
        // the sum is divided by 32 × 32 × 4 = 4096.
        EXPECT_LT(difference / (common * common * 4), 24.0) << "no longer the window icon's design";
    }
    std::ifstream svgFile(icons / "scalable" / (name.toStdString() + ".svg"));
    const std::string svg((std::istreambuf_iterator<char>(svgFile)),
                          std::istreambuf_iterator<char>());
    EXPECT_NE(svg.find("viewBox=\"0 0 32 32\""), std::string::npos);
    EXPECT_NE(svg.find("<rect"), std::string::npos);
}

} // namespace

// The offscreen platform is set unconditionally. The QGuiApplication exists before any test runs,
// and the tests use QImage and QImageReader.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
