// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/pictures/small_pictures.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace kavento::pictures {

namespace {

// Colours of the window icon. Sixteen entries, the last ones unused.
enum IconColour {
    // Each enumerator is an index into kWindowIconPalette, so this order must match the palette's
    // order: Black is entry 0 and Orange is entry 12.
    Black,
    DarkGrey,
    Grey,
    LightGrey,
    White,
    DarkRed,
    Red,
    LightRed,
    DarkBlue,
    Blue,
    LightBlue,
    Yellow,
    Orange,
};

// These are the sixteen opaque colours (qRgb sets alpha to 255) that windowIcon32() and
// windowIcon16() draw with. windowIconPalette() hands this list out, so its order is part of what
// callers get.
const QList<QRgb> kWindowIconPalette = {
    qRgb(0x00, 0x00, 0x00), qRgb(0x3A, 0x3A, 0x3A), qRgb(0x7A, 0x7A, 0x7A), qRgb(0xC4, 0xC4, 0xC4),
    qRgb(0xFF, 0xFF, 0xFF), qRgb(0x8C, 0x1C, 0x14), qRgb(0xD8, 0x35, 0x2A), qRgb(0xF0, 0x7A, 0x62),
    qRgb(0x1F, 0x3F, 0x73), qRgb(0x3F, 0x7C, 0xC4), qRgb(0xA9, 0xD4, 0xF5), qRgb(0xFF, 0xD8, 0x3A),
    qRgb(0xF0, 0x9A, 0x1E), qRgb(0x00, 0x00, 0x00), qRgb(0x00, 0x00, 0x00), qRgb(0x00, 0x00, 0x00),
};

// Pixel-exact drawing for the 16-colour icon: inclusive rectangles and single pixels.
struct PixelCanvas {
    // The image is square and starts fully transparent, so any pixel that box() or dot() never
    // sets stays transparent in the icon.
    QImage image;
    explicit PixelCanvas(int size)
        : image(size, size, QImage::Format_ARGB32) {
        image.fill(Qt::transparent);
    }
    // Both corners are inclusive. For example, box(3, 8, 4, 8) sets two pixels, (3,8) and (4,8). A
    // later call overwrites an earlier one, so the order of calls sets the layering.
    void box(int x0, int y0, int x1, int y1, IconColour c) {
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                image.setPixel(x, y, kWindowIconPalette[c]);
            }
        }
    }
    void dot(int x, int y, IconColour c) { image.setPixel(x, y, kWindowIconPalette[c]); }
};

// Boxes are painted back to front, and each box overwrites what lies under it. For example, the
// DarkRed box (5,3)-(26,26) followed by the Red box (6,3)-(25,25) leaves a one-pixel DarkRed rim
// on the left, right and bottom of the body.
QImage windowIcon32() {
    PixelCanvas p(32);
    // Mirrors on their arms.
    p.box(3, 8, 4, 8, DarkGrey);
    p.box(27, 8, 28, 8, DarkGrey);
    p.box(2, 9, 3, 13, Black);
    p.box(28, 9, 29, 13, Black);
    // Body with a dark outline and rounded roof corners.
    p.box(7, 1, 24, 1, DarkRed);
    p.box(6, 2, 25, 2, DarkRed);
    p.box(5, 3, 26, 26, DarkRed);
    p.box(7, 2, 24, 2, Red);
    p.box(6, 3, 25, 25, Red);
    p.box(7, 2, 24, 2, LightRed); // roof light catches the sun
    // Destination sign with lit characters.
    p.box(8, 4, 23, 6, Black);
    // x % 3 == 0 holds only for 15, 18 and 21, so those three dots are Orange and the other six
    // are Yellow.
    for (int x : {10, 11, 13, 14, 15, 17, 18, 20, 21}) {
        p.dot(x, 5, x % 3 == 0 ? Orange : Yellow);
    }
    // Windscreen in its frame, sky reflected above, a highlight across.
    p.box(7, 8, 24, 18, Black);
    p.box(8, 9, 23, 17, LightBlue);
    // Rows 15 to 17 turn Blue over the LightBlue. The DarkBlue pillar at columns 15 and 16 is
    // drawn last, so it cuts through both shades.
    p.box(8, 15, 23, 17, Blue);
    p.box(15, 9, 16, 17, DarkBlue);
    // Each i moves one pixel right and one row up. The first two dots form a two-pixel-wide streak
    // from (10,12)-(11,12) up to (13,9)-(14,9). The third dot forms a one-pixel streak from
    // (19,12) to (22,9).
    for (int i = 0; i < 4; ++i) {
        p.dot(10 + i, 12 - i, White);
        p.dot(11 + i, 12 - i, White);
        p.dot(19 + i, 12 - i, White);
    }
    // Livery stripe under the windscreen.
    p.box(6, 20, 25, 20, White);
    // Headlights and grille.
    p.box(7, 22, 10, 23, Yellow);
    p.box(8, 22, 9, 22, White);
    p.box(21, 22, 24, 23, Yellow);
    p.box(22, 22, 23, 22, White);
    p.box(13, 22, 18, 23, DarkGrey);
    p.box(14, 22, 17, 22, Grey);
    // Bumper.
    p.box(5, 25, 26, 27, DarkGrey);
    p.box(6, 25, 25, 25, Grey);
    p.box(13, 26, 18, 26, White); // number plate
    // Tyres under the bumper.
    p.box(7, 28, 11, 30, Black);
    p.box(20, 28, 24, 30, Black);
    return p.image;
}

// The 16-pixel icon is a separate hand-placed design, not a scaled copy of the 32-pixel one. It
// uses the same palette and the same back-to-front overwriting.
QImage windowIcon16() {
    PixelCanvas p(16);
    p.box(1, 4, 1, 7, Black);
    p.box(14, 4, 14, 7, Black);
    p.box(3, 0, 12, 0, DarkRed);
    p.box(2, 1, 13, 13, DarkRed);
    p.box(3, 1, 12, 12, Red);
    p.box(4, 2, 11, 2, Black);
    p.dot(5, 2, Yellow);
    p.dot(7, 2, Yellow);
    p.dot(8, 2, Orange);
    p.dot(10, 2, Yellow);
    p.box(3, 4, 12, 8, LightBlue);
    // The last row of the windscreen turns Blue over the LightBlue, and the White dots that follow
    // sit on rows 5 and 6.
    p.box(3, 8, 12, 8, Blue);
    p.dot(5, 6, White);
    p.dot(6, 5, White);
    p.dot(10, 6, White);
    p.dot(11, 5, White);
    p.box(3, 10, 4, 10, Yellow);
    p.box(11, 10, 12, 10, Yellow);
    p.box(6, 10, 9, 10, DarkGrey);
    p.box(2, 12, 13, 13, DarkGrey);
    p.box(6, 13, 9, 13, White);
    p.box(3, 14, 5, 15, Black);
    p.box(10, 14, 12, 15, Black);
    return p.image;
}

// The window icon's design as shapes on its 32-unit grid, for drawing it at any size: each box
// of windowIcon32() as a rectangle (slightly rounded where the pixels round a corner), its
// diagonal highlights as polygons.
struct IconShape {
    // When this polygon is not empty, the shape counts as a polygon, and both drawDesktopIcon()
    // and desktopIconSvg() ignore box and radius.
    QPolygonF outline; // empty for a rectangle
    // A pixel box from x0 to x1 becomes a rectangle x1 - x0 + 1 wide. For example, box(5, 1, 26,
    // 26) becomes QRectF(5, 1, 22, 26), whose right edge lies at 27.
    QRectF box;        // in grid units, the pixels' edges
    qreal radius = 0;  // of the rectangle's corners
    IconColour colour = Black;
};

// The list order is the drawing order, and later shapes cover earlier ones. The pixel icon builds
// the stepped roof from three DarkRed boxes; here a single rectangle with corner radius 3 stands
// in for all three.
QList<IconShape> desktopIconShapes() {
    // Inclusive pixel boxes, as windowIcon32() draws them.
    const auto box = [](int x0, int y0, int x1, int y1, IconColour c, qreal radius = 0) {
        // The outline is left empty, which marks the shape as a rectangle.
        return IconShape{{}, QRectF(x0, y0, x1 - x0 + 1, y1 - y0 + 1), radius, c};
    };
    QList<IconShape> shapes = {
        box(3, 8, 4, 8, DarkGrey),       box(27, 8, 28, 8, DarkGrey), // mirror arms
        box(2, 9, 3, 13, Black, 0.5),    box(28, 9, 29, 13, Black, 0.5),
        box(5, 1, 26, 26, DarkRed, 3),   box(6, 2, 25, 25, Red, 2.2),
        box(7, 2, 24, 2, LightRed, 0.5), box(8, 4, 23, 6, Black, 0.5), // destination sign
    };
    // These are the same nine sign dots as in windowIcon32(), coloured by the same x % 3 rule.
    for (int x : {10, 11, 13, 14, 15, 17, 18, 20, 21}) {
        shapes.append(box(x, 5, x, 5, x % 3 == 0 ? Orange : Yellow));
    }
    shapes += {
        box(7, 8, 24, 18, Black, 1),
        box(8, 9, 23, 17, LightBlue, 0.5),
        box(8, 15, 23, 17, Blue, 0.5),
        box(15, 9, 16, 17, DarkBlue),
    };
    // The highlights across the windscreen.
    shapes.append({QPolygonF({{10, 13}, {12, 13}, {16, 9}, {14, 9}}), {}, 0, White});
    shapes.append({QPolygonF({{19, 13}, {20, 13}, {24, 9}, {23, 9}}), {}, 0, White});
    shapes += {
        box(6, 20, 25, 20, White),                                  // livery stripe
        box(7, 22, 10, 23, Yellow, 0.5),  box(8, 22, 9, 22, White), // headlights
        box(21, 22, 24, 23, Yellow, 0.5), box(22, 22, 23, 22, White),
        box(13, 22, 18, 23, DarkGrey),    box(14, 22, 17, 22, Grey),    // grille
        box(5, 25, 26, 27, DarkGrey, 1),  box(6, 25, 25, 25, Grey),     // bumper
        box(13, 26, 18, 26, White),                                     // number plate
        box(7, 28, 11, 30, Black, 1),     box(20, 28, 24, 30, Black, 1) // tyres
    };
    return shapes;
}

// The radius is absolute, in the same units as r. Returning a path lets callers pass a rounded
// rectangle to drawPath(), fillPath() or setClipPath().
QPainterPath roundedRect(const QRectF& r, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

// A bus front in white on the stop sign; shapes are on whole pixels so it stays crisp.
void drawBusPictogram(QPainter& p, const QColor& cut) {
    // The coordinates are pixels of a 48 x 48 tile. The white shapes go first, then the `cut`
    // colour is painted over them, so the sign, windscreen and headlights show as openings in the
    // bus. Reversing this order would hide them.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(roundedRect(QRectF(13, 8, 22, 27), 4));
    p.drawRect(QRectF(15, 34, 5, 6)); // tyres
    p.drawRect(QRectF(28, 34, 5, 6));
    p.drawRect(QRectF(10, 14, 2, 6)); // mirrors
    p.drawRect(QRectF(36, 14, 2, 6));
    p.drawRect(QRectF(11, 13, 3, 2));
    p.drawRect(QRectF(34, 13, 3, 2));
    p.setBrush(cut);
    p.drawRect(QRectF(17, 11, 14, 2));                    // destination sign
    p.drawPath(roundedRect(QRectF(16, 15, 16, 10), 1.5)); // windscreen
    p.drawEllipse(QRectF(16, 28, 4, 4));                  // headlights
    p.drawEllipse(QRectF(28, 28, 4, 4));
}

void drawArrow(QPainter& p, QPointF from, QPointF to, qreal width, qreal head) {
    // Only the x coordinates pick the direction, so the arrow is always drawn horizontal; when the
    // two x values are equal it points left.
    const qreal dir = to.x() > from.x() ? 1.0 : -1.0;
    p.setPen(QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The shaft stops head * 0.6 short of the tip, so its round cap stays inside the triangle. For
    // example, from (8,11.5) to (25,11.5) with head 6 ends the shaft at x = 21.4.
    p.drawLine(from, to - QPointF(dir * head * 0.6, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    QPolygonF tip;
    // The triangle's base lies head units behind the tip and spans head * 0.75 above and below it.
    // With head 6 at (25,11.5), the points are (25,11.5), (19,7) and (19,16).
    tip << to << to + QPointF(-dir * head, -head * 0.75) << to + QPointF(-dir * head, head * 0.75);
    p.drawPolygon(tip);
}

} // namespace

QList<QRgb> windowIconPalette() {
    return kWindowIconPalette;
}

QImage drawWindowIcon(int size) {
    // Any size other than 16 returns the 32 x 32 image; for example, 48 still yields 32 pixels.
    return size == 16 ? windowIcon16() : windowIcon32();
}

QImage drawDesktopIcon(int size) {
    // These two sizes reuse the pixel-exact images. Every other size draws the shapes with
    // antialiasing.
    if (size == 16 || size == 32) {
        return drawWindowIcon(size);
    }
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Scaling maps the 32-unit grid onto the image, and radii scale with it. At size 64, QRectF(5,
    // 1, 22, 26) with radius 3 becomes 44 x 52 pixels at (10, 2) with radius 6.
    p.scale(size / 32.0, size / 32.0);
    p.setPen(Qt::NoPen);
    for (const IconShape& shape : desktopIconShapes()) {
        p.setBrush(QColor(kWindowIconPalette[shape.colour]));
        if (shape.outline.isEmpty()) {
            // A radius of 0 draws a plain rectangle.
            p.drawRoundedRect(shape.box, shape.radius, shape.radius);
        } else {
            p.drawPolygon(shape.outline);
        }
    }
    return image;
}

// Shapes are written in list order. SVG paints later elements over earlier ones, so the layering
// matches drawDesktopIcon(). Coordinates stay in grid units inside the 0 0 32 32 viewBox.
QByteArray desktopIconSvg() {
    QByteArray svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<!-- SPDX-License-Identifier: GPL-3.0-or-later -->\n"
                     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" "
                     "viewBox=\"0 0 32 32\">\n";
    // Up to six significant digits with no trailing zeros: 5 is written as "5" and 2.2 as "2.2".
    const auto number = [](qreal value) { return QByteArray::number(value, 'g', 6); };
    for (const IconShape& shape : desktopIconShapes()) {
        // QColor::name() gives the colour in "#rrggbb" form.
        const QByteArray fill = QColor(kWindowIconPalette[shape.colour]).name().toLatin1();
        if (shape.outline.isEmpty()) {
            svg += "  <rect x=\"" + number(shape.box.x()) + "\" y=\"" + number(shape.box.y()) +
                   "\" width=\"" + number(shape.box.width()) + "\" height=\"" +
                   number(shape.box.height()) + "\"";
            // Only rx is written, and SVG then uses the same value for ry. Square corners get no
            // attribute at all.
            if (shape.radius > 0) {
                svg += " rx=\"" + number(shape.radius) + "\"";
            }
        } else {
            svg += "  <polygon points=\"";
            for (qsizetype i = 0; i < shape.outline.size(); ++i) {
                // The points are written as "x,y" pairs separated by spaces.
                svg += (i == 0 ? "" : " ") + number(shape.outline[i].x()) + "," +
                       number(shape.outline[i].y());
            }
            svg += "\"";
        }
        // The fill attribute and the self-closing tag finish either element.
        svg += " fill=\"" + fill + "\"/>\n";
    }
    return svg + "</svg>\n";
}

QImage drawBusPicture() {
    // An RGB32 image has no alpha channel and starts with undefined pixels. The sky fill below
    // covers every pixel, so it must come first.
    QImage image(218, 139, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // Sky, a far skyline and the street.
    QLinearGradient sky(0, 0, 0, 110);
    sky.setColorAt(0, QColor(0xBF, 0xDC, 0xF2));
    sky.setColorAt(1, QColor(0xF2, 0xF7, 0xFB));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xC2, 0xD2, 0xE0));
    // Each entry is {left, top, width}, and each building reaches down to y = 110. For example,
    // {0, 62, 22} becomes the rectangle (0, 62, 22, 48). The pavement drawn next covers its foot.
    const int skyline[][3] = {{0, 62, 22},   {20, 48, 18},  {36, 70, 26},  {60, 40, 16},
                              {74, 58, 30},  {102, 34, 14}, {114, 52, 24}, {136, 66, 20},
                              {154, 44, 18}, {170, 60, 26}, {194, 50, 24}};
    for (const auto& b : skyline) {
        p.drawRect(QRectF(b[0], b[1], b[2], 110 - b[1]));
    }
    p.setBrush(QColor(0xDC, 0xD8, 0xCE));
    // The pavement spans 106 to 114, the kerb 113 to 115 over its last row, and the road 115 to
    // 139, which is the bottom of the image.
    p.drawRect(QRectF(0, 106, 218, 8)); // pavement
    p.setBrush(QColor(0xB9, 0xB4, 0xA8));
    p.drawRect(QRectF(0, 113, 218, 2)); // kerb
    p.setBrush(QColor(0x6E, 0x72, 0x77));
    p.drawRect(QRectF(0, 115, 218, 24)); // road
    p.setBrush(QColor(0xF2, 0xF2, 0xEE));
    // Marks start every 34 pixels from x = 4. The last one starts at 208 and runs past the right
    // edge at 218, where the image cuts it off.
    for (int x = 4; x < 218; x += 34) {
        p.drawRect(QRectF(x, 131, 18, 2)); // lane marks
    }
    // Shadow under the bus.
    p.setBrush(QColor(0, 0, 0, 70));
    // The shadow is translucent (alpha 70) and is drawn before the body, so the body hides its
    // upper half.
    p.drawEllipse(QRectF(14, 112, 194, 12));

    // Body: long box, rear slightly rounded, front with a raked windscreen.
    QPainterPath body;
    // The body is traced clockwise from the top-left. quadTo rounds each corner, and the front
    // leans out from x 205 at the top to 208 at the bottom.
    body.moveTo(16, 30);
    body.lineTo(196, 30);
    body.quadTo(204, 30, 205, 38);
    body.lineTo(208, 96);
    body.quadTo(208, 106, 200, 106);
    body.lineTo(16, 106);
    body.quadTo(10, 106, 10, 100);
    body.lineTo(10, 36);
    body.quadTo(10, 30, 16, 30);
    QPainterPath arches;
    // The wheel arches have radius 16 around the wheel centres. The wheels drawn later have radius
    // 13.5, which leaves a 2.5-pixel gap of background inside each arch.
    arches.addEllipse(QPointF(52, 106), 16, 16);
    arches.addEllipse(QPointF(148, 106), 16, 16);
    const QPainterPath shell = body.subtracted(arches);

    QLinearGradient paint(0, 30, 0, 106);
    paint.setColorAt(0, QColor(0xFF, 0xFF, 0xFF));
    paint.setColorAt(1, QColor(0xE4, 0xE6, 0xE8));
    p.setBrush(paint);
    // The pen outlines the whole shell, including the edges of the arches.
    p.setPen(QPen(QColor(0x4A, 0x4F, 0x55), 1.2));
    p.drawPath(shell);

    // Red skirt and a thin stripe under the windows, clipped to the body.
    p.save();
    // The stripes are full-width rectangles. The clip keeps them inside the body and out of the
    // arches, and restore() lifts the clip so that later parts can reach outside the shell.
    p.setClipPath(shell);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xC8, 0x32, 0x2B));
    p.drawRect(QRectF(0, 84, 218, 24));
    p.drawRect(QRectF(0, 75, 218, 3));
    p.setBrush(QColor(0x9E, 0x24, 0x1F));
    p.drawRect(QRectF(0, 102, 218, 6));
    p.restore();

    // Roof unit.
    p.setPen(QPen(QColor(0x6A, 0x70, 0x76), 1));
    p.setBrush(QColor(0xD6, 0xDA, 0xDE));
    // The roof unit spans y 23 to 31, across the body's top edge at 30. It is drawn after the body
    // so it sits on top of it.
    p.drawPath(roundedRect(QRectF(64, 23, 62, 8), 3));

    // Windows: a dark glass band broken by pillars.
    QLinearGradient glass(0, 42, 0, 72);
    glass.setColorAt(0, QColor(0x3E, 0x5F, 0x7C));
    glass.setColorAt(1, QColor(0x22, 0x36, 0x4A));
    p.setPen(Qt::NoPen);
    p.setBrush(glass);
    // Each pane is {left, width}. All panes share y 42 and height 30, and the pillars are the gaps
    // between them.
    const int panes[][2] = {{16, 30}, {50, 32}, {116, 24}, {144, 22}};
    for (const auto& w : panes) {
        p.drawPath(roundedRect(QRectF(w[0], 42, w[1], 30), 2.5));
    }
    // Windscreen.
    QPainterPath screen;
    // The windscreen's right edge follows the raked front, from 203.5 at the top to 205.5 at the
    // bottom.
    screen.moveTo(190, 40);
    screen.lineTo(201, 40);
    screen.quadTo(203, 40, 203.5, 44);
    screen.lineTo(205.5, 80);
    screen.lineTo(190, 80);
    screen.closeSubpath();
    p.drawPath(screen);
    // Doors: middle and front, glass panels in dark frames.
    p.setBrush(QColor(0x2B, 0x2F, 0x34));
    // Each door is a dark frame with two glass panels. In the middle door (88 to 112), the panels
    // span 90 to 99.5 and 100.5 to 110, leaving a one-pixel bar between them.
    p.drawRect(QRectF(88, 40, 24, 66));
    p.drawRect(QRectF(168, 40, 19, 66));
    // The glass gradient is fixed to y 42..72, so the door panels below 72 take its end colour.
    p.setBrush(glass);
    p.drawRect(QRectF(90, 42, 9.5, 58));
    p.drawRect(QRectF(100.5, 42, 9.5, 58));
    p.drawRect(QRectF(170, 42, 7, 58));
    p.drawRect(QRectF(178, 42, 7, 58));
    // Sky reflection on the glass.
    p.setBrush(QColor(255, 255, 255, 55));
    for (const auto& w : panes) {
        QPolygonF shine;
        // Each pane gets one translucent triangle near its left edge, 10 pixels wide at the top
        // and tapering down to y 60.
        shine << QPointF(w[0] + 4, 42) << QPointF(w[0] + 14, 42) << QPointF(w[0] + 4, 60);
        p.drawPolygon(shine);
    }
    // Route number sign over the middle door, lit in amber.
    p.setBrush(QColor(0x15, 0x15, 0x15));
    p.drawRect(QRectF(22, 33, 40, 7));
    p.setPen(QColor(0xFF, 0xB0, 0x20));
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(8);
    font.setBold(true);
    // Without subpixel antialiasing, the small digits keep plain greyscale edges.
    font.setStyleStrategy(QFont::NoSubpixelAntialias);
    p.setFont(font);
    p.drawText(QRectF(22, 32, 40, 8), Qt::AlignCenter, QStringLiteral("12"));
    // Clearing the pen here means the lights and wheels below get no outline.
    p.setPen(Qt::NoPen);
    // Lights.
    p.setBrush(QColor(0xFF, 0xF1, 0xB8));
    p.drawPath(roundedRect(QRectF(202, 88, 5, 6), 1.5));
    p.setBrush(QColor(0xF0, 0x9A, 0x1E));
    p.drawRect(QRectF(203, 96, 4, 3));
    p.setBrush(QColor(0xD0, 0x1E, 0x1E));
    p.drawRect(QRectF(10.5, 80, 3, 14));

    // Wheels.
    for (const qreal cx : {52.0, 148.0}) {
        p.setBrush(QColor(0x1C, 0x1D, 0x1F));
        p.drawEllipse(QPointF(cx, 106), 13.5, 13.5);
        // The hub gradient is centred 2 pixels left of and above the axle, so the light spot sits
        // off centre.
        QRadialGradient hub(QPointF(cx - 2, 104), 8);
        hub.setColorAt(0, QColor(0xF4, 0xF4, 0xF4));
        hub.setColorAt(1, QColor(0x9A, 0x9E, 0xA3));
        p.setBrush(hub);
        p.drawEllipse(QPointF(cx, 106), 7, 7);
        p.setBrush(QColor(0x55, 0x59, 0x5E));
        p.drawEllipse(QPointF(cx, 106), 2.2, 2.2);
    }
    return image;
}

QImage drawLineIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // s only positions the tile gradient; the shapes themselves use fixed pixel coordinates.
    const qreal s = size / 48.0;
    QLinearGradient tile(0, 2 * s, 0, 46 * s);
    tile.setColorAt(0, QColor(0x35, 0x8A, 0xE0));
    tile.setColorAt(1, QColor(0x1A, 0x5C, 0xAE));
    p.setPen(QPen(QColor(0x12, 0x45, 0x86), 1));
    p.setBrush(tile);
    const QColor cut(0x26, 0x72, 0xC8);
    if (size >= 48) {
        // The half-pixel offset puts the 1-pixel outline on pixel centres, so the border covers
        // whole pixels 2 to 45.
        p.drawPath(roundedRect(QRectF(2.5, 2.5, 43, 43), 9));
        drawBusPictogram(p, cut);
        return image;
    }
    // The small size is laid out on whole pixels so that the bus stays sharp.
    p.drawPath(roundedRect(QRectF(0.5, 0.5, 15, 15), 3));
    // With antialiasing off and no pen, the integer drawRect() fills exactly w x h pixels. For
    // example, (4, 2, 8, 10) fills columns 4 to 11 and rows 2 to 11.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(4, 2, 8, 10); // body
    p.drawRect(5, 12, 2, 2); // tyres
    p.drawRect(9, 12, 2, 2);
    p.drawRect(3, 4, 1, 3); // mirrors
    p.drawRect(12, 4, 1, 3);
    // As in drawBusPictogram(), the tile colour is painted over the white body to make the
    // openings.
    p.setBrush(cut);
    p.drawRect(5, 4, 6, 4);  // windscreen
    p.drawRect(5, 10, 1, 1); // headlights
    p.drawRect(10, 10, 1, 1);
    return image;
}

QImage drawHintIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The disc is inset by half a pixel and is one pixel smaller than the image, so its pen stays
    // inside the image.
    const qreal s = size;
    QLinearGradient disc(0, 0, 0, s);
    disc.setColorAt(0, QColor(0xF8, 0xB4, 0x2C));
    disc.setColorAt(1, QColor(0xE0, 0x7C, 0x00));
    p.setPen(QPen(QColor(0xB8, 0x62, 0x00), size >= 32 ? 1.0 : 0.8));
    p.setBrush(disc);
    p.drawEllipse(QRectF(0.5, 0.5, s - 1, s - 1));
    // Two opposite arrows: change from one line to the other.
    if (size >= 32) {
        drawArrow(p, QPointF(8, 11.5), QPointF(25, 11.5), 3.0, 6);
        drawArrow(p, QPointF(24, 20.5), QPointF(7, 20.5), 3.0, 6);
    } else {
        drawArrow(p, QPointF(3.5, 5.5), QPointF(12.8, 5.5), 1.6, 3.4);
        drawArrow(p, QPointF(12.5, 10.5), QPointF(3.2, 10.5), 1.6, 3.4);
    }
    return image;
}

QImage drawAboutIcon() {
    // Drawn over the dialog grey so the anti-aliased rim blends, then cut to a 1-bit mask.
    QImage image(48, 48, QImage::Format_ARGB32);
    // The tile's antialiased rim blends towards this grey instead of towards transparent black.
    image.fill(QColor(0xF0, 0xF0, 0xF0));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath tileShape = roundedRect(QRectF(1, 1, 46, 46), 9);
    QLinearGradient tile(0, 1, 0, 47);
    tile.setColorAt(0, QColor(0x2F, 0x7A, 0xC6));
    tile.setColorAt(1, QColor(0x16, 0x46, 0x86));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawPath(tileShape);
    // Road running towards the viewer.
    p.setBrush(QColor(0x5A, 0x60, 0x68));
    QPolygonF road;
    road << QPointF(18, 30) << QPointF(30, 30) << QPointF(46, 47) << QPointF(2, 47);
    p.save();
    // The clip keeps the road inside the tile, so the bottom corners stay rounded.
    p.setClipPath(tileShape);
    p.drawPolygon(road);
    p.restore();

    // Bus front.
    p.setBrush(QColor(0x22, 0x22, 0x22));
    // The mirrors and tyres are drawn before the red body, which covers their inner ends.
    p.drawRect(QRectF(8, 12, 3, 8)); // mirrors
    p.drawRect(QRectF(37, 12, 3, 8));
    p.drawRect(QRectF(14, 36, 6, 6)); // tyres
    p.drawRect(QRectF(28, 36, 6, 6));
    QLinearGradient red(0, 5, 0, 38);
    red.setColorAt(0, QColor(0xEE, 0x4A, 0x3A));
    red.setColorAt(1, QColor(0xB4, 0x22, 0x1A));
    p.setPen(QPen(QColor(0x6E, 0x12, 0x0C), 1));
    p.setBrush(red);
    p.drawPath(roundedRect(QRectF(11.5, 5.5, 25, 32), 4));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x14, 0x14, 0x14));
    p.drawRect(QRectF(14, 8, 20, 4)); // destination sign
    p.setBrush(QColor(0xFF, 0xB0, 0x20));
    // The marks start at x = 16, 19, 22, 25, 28 and 31, six in all.
    for (int x = 16; x < 32; x += 3) {
        p.drawRect(QRectF(x, 9.5, 2, 1));
    }
    QLinearGradient screen(0, 14, 0, 26);
    screen.setColorAt(0, QColor(0xC8, 0xE6, 0xFA));
    screen.setColorAt(1, QColor(0x4A, 0x86, 0xC6));
    p.setBrush(screen);
    p.drawPath(roundedRect(QRectF(13.5, 14, 21, 12), 1.5));
    p.setBrush(QColor(255, 255, 255, 110));
    QPolygonF shine;
    shine << QPointF(16, 14) << QPointF(22, 14) << QPointF(16, 22);
    p.drawPolygon(shine);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(12, 27.5, 24, 1.5)); // livery stripe
    p.setBrush(QColor(0xFF, 0xE8, 0x8A));
    p.drawEllipse(QRectF(14, 30.5, 4.5, 3.5));
    p.drawEllipse(QRectF(29.5, 30.5, 4.5, 3.5));
    p.setBrush(QColor(0x30, 0x30, 0x30));
    p.drawRect(QRectF(11.5, 34.5, 25, 3.5)); // bumper
    p.setBrush(Qt::white);
    p.drawRect(QRectF(20, 35, 8, 2.5)); // number plate
    // The painter is ended before the pixel loop below reads and writes the image.
    p.end();

    // Outside the tile (corners) is transparent; the mask keeps whole pixels only.
    QImage coverage(48, 48, QImage::Format_ARGB32);
    coverage.fill(Qt::transparent);
    QPainter c(&coverage);
    c.setRenderHint(QPainter::Antialiasing);
    c.fillPath(tileShape, Qt::black);
    c.end();
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 48; ++x) {
            const QRgb px = image.pixel(x, y);
            // Pixels covered at least 96/255 keep their colour with alpha forced to 255; the rest
            // keep their RGB but get alpha 0. For example, a corner pixel with coverage 60 becomes
            // transparent, and one with coverage 200 becomes opaque.
            image.setPixel(
                x, y, qAlpha(coverage.pixel(x, y)) >= 96 ? (px | 0xFF000000) : (px & 0x00FFFFFF));
        }
    }
    return image;
}

} // namespace kavento::pictures
