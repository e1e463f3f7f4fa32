// SPDX-License-Identifier: GPL-3.0-or-later
#include "citymap/city_map.h"

#include "citymap/label_placer.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QMarginsF>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

namespace kavento::citymap {

namespace {

// Colours of a printed city map.
const QColor kPaper(0xF1, 0xEE, 0xE4);
// Built-up land is drawn as two circles per stop: the edge colour 1.25 times wider underneath,
// then this fill over it.
const QColor kBuiltUp(0xF7, 0xF2, 0xE6);
const QColor kBuiltUpEdge(0xF4, 0xF0, 0xE5);
const QColor kPark(0xC9, 0xE1, 0xB4);
const QColor kParkEdge(0x94, 0xBC, 0x80);
// Park and lake labels use these text colours, and river names use kWaterText as well.
const QColor kParkText(0x2E, 0x5E, 0x22);
const QColor kHill(0xBD, 0xDA, 0xA2);
const QColor kHillLine(0x9C, 0xC2, 0x82);
const QColor kWater(0xA8, 0xCE, 0xEA);
const QColor kBank(0x78, 0xA6, 0xCC);
const QColor kWaterText(0x2A, 0x5E, 0x92);
const QColor kRoadCasing(0xA8, 0xA0, 0x94);
const QColor kMinorRoad(0xFF, 0xFF, 0xFF);
const QColor kMainRoad(0xFB, 0xE7, 0xA6);
const QColor kTrunkRoad(0xF5, 0xC0, 0x74);
const QColor kTrunkCasing(0xC4, 0x86, 0x3A);
const QColor kStopRing(0x5A, 0x55, 0x4E);
const QColor kTerminus(0xC8, 0x2E, 0x26);
const QColor kTerminusText(0x96, 0x24, 0x1C);
const QColor kInk(0x2A, 0x28, 0x26);
const QColor kSoftInk(0x4A, 0x46, 0x40);
const QColor kHalo(0xFF, 0xFF, 0xFF, 0xE8);

// Lines through a stop that make it a big interchange; bus lines on a stretch of road that
// make it a main road and a trunk road.
constexpr int kInterchangeLines = 12;
// A road with fewer than 3 lines is Minor, one with 3 to 7 is Main, and one with 8 or more is
// Trunk; a stop becomes an interchange from 12 lines up.
constexpr int kMainRoadLines = 3;
constexpr int kTrunkRoadLines = 8;

// The drawing area is the image inset by this on every side. Everything outside it stays plain
// paper, apart from the outer neat line.
constexpr qreal kMargin = 14; // paper round the neat line
// Room round the outermost stops for their names.
constexpr qreal kNameRoomX = 70;
constexpr qreal kNameRoomY = 40;
// labelFont takes one pixel off this for the crowded fallback and adds one for interchanges. That
// gives 12 or 11 for ordinary stops, and 13 or 12 for interchanges.
constexpr qreal kLabelSize = 12; // pixel size of ordinary stop names

// The enumerators' values 0, 1 and 2 index LegendContent::roads and the per-class road paths.
enum class RoadClass { Minor, Main, Trunk };

// One entry per distinct name-and-place (see stopKey). Its position is already projected to
// pixels.
struct Stop {
    QString name;
    QPointF at; // pixels
    // Number of distinct lines that stop here. A line passing the same stop twice counts once.
    int lines = 0;
    bool terminus = false;
    bool interchange() const { return lines >= kInterchangeLines; }
};

// from and to index the stop list, with from smaller than to; lines is the number of distinct
// lines using the stretch.
struct Road {
    int from;
    int to;
    int lines;
    RoadClass kind() const {
        if (lines >= kTrunkRoadLines) {
            return RoadClass::Trunk;
        }
        return lines >= kMainRoadLines ? RoadClass::Main : RoadClass::Minor;
    }
};

// The pixel size is truncated to an int, so fractional sizes lose their fraction.
QFont mapFont(qreal pixelSize, bool bold = false, bool sans = true) {
    QFont font(sans ? QStringLiteral("Noto Sans CJK SC") : QStringLiteral("Noto Serif CJK SC"));
    font.setPixelSize(static_cast<int>(pixelSize));
    font.setBold(bold);
    font.setStyleStrategy(QFont::NoSubpixelAntialias);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Box of a label: the CJK em square plus room for the halo.
QSizeF labelSize(const QString& text, const QFont& font) {
    const QFontMetricsF metrics(font);
    return {metrics.horizontalAdvance(text) + 2, font.pixelSize() + 2.0};
}

// The baseline sits 0.88 of the pixel size below the top of the 1-pixel halo border. For a
// 12-pixel font that is 1 + 10.56 pixels down.
QPointF baselineIn(const QRectF& box, const QFont& font) {
    return {box.left() + 1, box.top() + 1 + font.pixelSize() * 0.88};
}

// The halo is stroked first and the glyphs filled after, so the ink lies on top. A halo width of 3
// extends 1.5 pixels beyond each outline.
void drawHaloText(QPainter& p, const QPointF& baseline, const QString& text, const QFont& font,
                  const QColor& ink, qreal halo = 3.0) {
    QPainterPath path;
    path.addText(baseline, font, text);
    p.setBrush(Qt::NoBrush);
    p.strokePath(path, QPen(kHalo, halo, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.fillPath(path, ink);
}

// Maps kilometres to pixels with y flipped, so larger y (north) goes up on screen. With origin
// (100, 50), minX 0, maxY 10 and scale 20, the point (2, 10) lands at (140, 50).
struct Projection {
    double minX = 0;
    double maxY = 0;
    double scale = 1; // pixels per kilometre
    QPointF origin;
    QPointF operator()(const QPointF& km) const {
        return {origin.x() + (km.x() - minX) * scale, origin.y() + (maxY - km.y()) * scale};
    }
};

// Needs at least one point, since it reads front(). Each span is at least 0.001, so a single point
// or a straight row gives no division by zero. The smaller of the two ratios keeps the aspect, and
// the origin centres the points in the area less the name room.
Projection fitProjection(const QList<QPointF>& points, const QRectF& area) {
    double minX = points.front().x();
    double maxX = minX;
    double minY = points.front().y();
    double maxY = minY;
    for (const QPointF& pt : points) {
        minX = std::min(minX, pt.x());
        maxX = std::max(maxX, pt.x());
        minY = std::min(minY, pt.y());
        maxY = std::max(maxY, pt.y());
    }
    const double spanX = std::max(maxX - minX, 0.001);
    const double spanY = std::max(maxY - minY, 0.001);
    const QRectF inner = area.adjusted(kNameRoomX, kNameRoomY, -kNameRoomX, -kNameRoomY);
    Projection proj;
    proj.scale = std::min(inner.width() / spanX, inner.height() / spanY);
    proj.minX = minX;
    proj.maxY = maxY;
    proj.origin = QPointF(inner.center().x() - spanX * proj.scale / 2,
                          inner.center().y() - spanY * proj.scale / 2);
    return proj;
}

// A stop is its name at its place: two stops far apart may share a name.
QString stopKey(const BusLine& line, qsizetype i) {
    // Same name and same coordinates give the same key, so the lines meeting there share one Stop.
    // The tab keeps the name apart from the coordinates.
    return QStringLiteral("%1\t%2,%3")
        .arg(line.stops[i])
        .arg(line.where[i].x())
        .arg(line.where[i].y());
}

// The stops in the order the route rows first name them, with their lines and termini.
QList<Stop> collectStops(const NetworkGeography& g, const Projection& proj,
                         QHash<QString, int>* indexOf) {
    // Stops are appended in first-seen order. That order depends only on g, never on the
    // projection, so a later call with another projection gives the same indices.
    QList<Stop> stops;
    for (const BusLine& line : g.lines) {
        // Per line, so a line that visits a stop twice raises its count only once.
        QSet<QString> counted;
        for (qsizetype i = 0; i < line.stops.size(); ++i) {
            const QString key = stopKey(line, i);
            auto it = indexOf->find(key);
            if (it == indexOf->end()) {
                it = indexOf->insert(key, static_cast<int>(stops.size()));
                stops.append(Stop{line.stops[i], proj(line.where[i])});
            }
            Stop& stop = stops[*it];
            if (!counted.contains(key)) {
                counted.insert(key);
                ++stop.lines;
            }
            // The first and last stop of any line are termini. For a one-stop line both tests hit
            // the same stop.
            if (i == 0 || i == line.stops.size() - 1) {
                stop.terminus = true;
            }
        }
    }
    return stops;
}

QList<Road> collectRoads(const NetworkGeography& g, const QHash<QString, int>& indexOf) {
    // The pair is normalised to (smaller, larger), so A to B and B to A are one road. The set of
    // line indices counts each line once, and the std::map gives the roads a fixed order.
    std::map<std::pair<int, int>, QSet<int>> linesOn;
    for (qsizetype l = 0; l < g.lines.size(); ++l) {
        const BusLine& line = g.lines[l];
        for (qsizetype i = 1; i < line.stops.size(); ++i) {
            // Every key was put in indexOf by collectStops from the same g, so the lookup finds
            // it.
            const int a = indexOf.value(stopKey(line, i - 1));
            const int b = indexOf.value(stopKey(line, i));
            // Two consecutive entries at the same stop make no road.
            if (a != b) {
                linesOn[{std::min(a, b), std::max(a, b)}].insert(static_cast<int>(l));
            }
        }
    }
    QList<Road> roads;
    for (const auto& [ends, lines] : linesOn) {
        roads.append(Road{ends.first, ends.second, static_cast<int>(lines.size())});
    }
    return roads;
}

// Needs at least one point, since it reads front().
QPainterPath outlinePath(const NamedOutline& outline, const Projection& proj, bool closed) {
    QPainterPath path;
    path.moveTo(proj(outline.points.front()));
    for (qsizetype i = 1; i < outline.points.size(); ++i) {
        path.lineTo(proj(outline.points[i]));
    }
    if (closed) {
        path.closeSubpath();
    }
    return path;
}

// A smooth course through the river's points, so the water does not look like a polyline.
QPainterPath smoothCourse(const NamedOutline& river, const Projection& proj) {
    QList<QPointF> pts;
    for (const QPointF& km : river.points) {
        pts.append(proj(km));
    }
    // Interior points serve as control points, and each curve ends halfway to the next point. For
    // points p0 to p3 this gives quadTo(p1, mid(p1, p2)), then quadTo(p2, p3), so the course still
    // begins at p0 and ends at p3. At least two points are needed.
    QPainterPath path(pts.front());
    if (pts.size() == 2) {
        path.lineTo(pts.back());
        return path;
    }
    for (qsizetype i = 1; i + 1 < pts.size(); ++i) {
        const QPointF mid = (pts[i] + pts[i + 1]) / 2;
        path.quadTo(pts[i], i + 2 == pts.size() ? pts[i + 1] : mid);
    }
    return path;
}

// A river end that meets no other river flows on out of the city: it is carried on in its
// last direction beyond the edge of the map instead of stopping short.
NamedOutline withOpenEnds(const NamedOutline& river, const QList<NamedOutline>& rivers) {
    // The comparison is by address, which works because drawCityMap passes an element of the same
    // list. The distance of 0.05 is in the outline's own units, the kilometres the projection
    // takes.
    auto meetsAnother = [&](const QPointF& end) {
        for (const NamedOutline& other : rivers) {
            if (&other == &river) {
                continue;
            }
            for (const QPointF& pt : other.points) {
                if (std::hypot(pt.x() - end.x(), pt.y() - end.y()) < 0.05) {
                    return true;
                }
            }
        }
        return false;
    };
    auto carriedOn = [](const QPointF& end, const QPointF& before) {
        const QPointF d = end - before;
        const qreal length = std::hypot(d.x(), d.y());
        // Extends 40 units (kilometres) along the last segment, far past the map, where the
        // painter's clip cuts it. A zero-length last segment leaves the end where it was.
        return length > 0 ? end + d * (40.0 / length) : end;
    };
    NamedOutline open = river;
    const qsizetype n = river.points.size();
    if (!meetsAnother(river.points.front())) {
        open.points.prepend(carriedOn(river.points[0], river.points[1]));
    }
    if (!meetsAnother(river.points.back())) {
        open.points.append(carriedOn(river.points[n - 1], river.points[n - 2]));
    }
    return open;
}

bool isLake(const NamedOutline& park) {
    return park.name.endsWith(QStringLiteral("湖"));
}

// Parks in green; a hill ("...山") with form lines; a lake ("...湖") as water in a green rim.
void drawPark(QPainter& p, const NamedOutline& park, const Projection& proj) {
    const QPainterPath outline = outlinePath(park, proj, true);
    // The wide green pen is drawn with the water fill, then a thin bank line on top, so only the
    // outer half of the green shows as a rim.
    if (isLake(park)) {
        p.setPen(QPen(kPark, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(kWater);
        p.drawPath(outline);
        p.setPen(QPen(kBank, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(outline);
        return;
    }
    const bool hill = park.name.endsWith(QStringLiteral("山"));
    p.setPen(QPen(kParkEdge, 1.2));
    p.setBrush(hill ? kHill : kPark);
    p.drawPath(outline);
    if (!hill) {
        return;
    }
    const QPointF centre = outline.boundingRect().center();
    p.setPen(QPen(kHillLine, 0.9));
    p.setBrush(Qt::NoBrush);
    // Form lines are the outline itself shrunk about its bounding-box centre to 72, 46 and 22
    // percent.
    for (const qreal f : {0.72, 0.46, 0.22}) {
        QTransform shrink;
        shrink.translate(centre.x(), centre.y());
        shrink.scale(f, f);
        shrink.translate(-centre.x(), -centre.y());
        p.drawPath(shrink.map(outline));
    }
}

// The legend samples use these same widths. Casings are 2 pixels wider, leaving 1 pixel showing on
// each side.
qreal roadWidth(RoadClass kind) {
    switch (kind) {
    case RoadClass::Trunk:
        return 6.5;
    case RoadClass::Main:
        return 4.5;
    case RoadClass::Minor:
        break;
    }
    return 2.6;
}

QColor roadFill(RoadClass kind) {
    switch (kind) {
    case RoadClass::Trunk:
        return kTrunkRoad;
    case RoadClass::Main:
        return kMainRoad;
    case RoadClass::Minor:
        break;
    }
    return kMinorRoad;
}

QColor roadCasing(RoadClass kind) {
    return kind == RoadClass::Trunk ? kTrunkCasing : kRoadCasing;
}

// A stop that is both terminus and interchange gets the terminus square, because that test comes
// first.
void drawStopSymbol(QPainter& p, const Stop& stop) {
    if (stop.terminus) {
        p.setPen(QPen(Qt::white, 1.3));
        p.setBrush(kTerminus);
        p.drawRect(QRectF(stop.at.x() - 3.6, stop.at.y() - 3.6, 7.2, 7.2));
    } else if (stop.interchange()) {
        p.setPen(QPen(kInk, 1.8));
        p.setBrush(Qt::white);
        p.drawEllipse(stop.at, 4.0, 4.0);
    } else {
        p.setPen(QPen(kStopRing, 1.1));
        p.setBrush(Qt::white);
        p.drawEllipse(stop.at, 2.3, 2.3);
    }
}

qreal symbolRadius(const Stop& stop) {
    if (stop.terminus) {
        return 4.6;
    }
    return stop.interchange() ? 5.0 : 3.0;
}

// Big interchanges in bold, termini in the red of their symbol, the rest plain; `small` is the
// fallback size for a crowded spot.
QFont labelFont(const Stop& stop, bool small) {
    const qreal size = kLabelSize - (small ? 1 : 0);
    return mapFont(stop.interchange() ? size + 1 : size, stop.interchange());
}

// Here the interchange test comes first, so a stop that is both keeps the red square but gets its
// name in black.
QColor labelInk(const Stop& stop) {
    if (stop.interchange()) {
        return kInk;
    }
    return stop.terminus ? kTerminusText : kInk;
}

// A furniture block of the map (title, legend, scale) goes to the corner it covers least.
struct Corner {
    QRectF box;
    int covered = 0;
};

// Even corners are on the left and odd ones on the right; 0 and 1 are at the top, 2 and 3 at the
// bottom. Each box is inset 10 pixels from the area's edges.
QRectF cornerBox(int corner, const QSizeF& size, const QRectF& area) {
    const qreal inset = 10;
    const qreal x = corner % 2 == 0 ? area.left() + inset : area.right() - inset - size.width();
    const qreal y = corner < 2 ? area.top() + inset : area.bottom() - inset - size.height();
    return {QPointF(x, y), size};
}

int coverage(const QRectF& box, const QList<Stop>& stops) {
    int n = 0;
    for (const Stop& stop : stops) {
        // The box is grown 20 pixels sideways and 12 up and down, so stops whose names would reach
        // under it count too.
        if (box.adjusted(-20, -12, 20, 12).contains(stop.at)) {
            ++n;
        }
    }
    return n;
}

// The title, legend and scale panels, each in a corner of the map.
struct Furniture {
    QRectF title;
    QRectF legend;
    QRectF scale;
};

const QSizeF kTitleSize(330, 78);

// Declared ahead because placeFurniture uses it before its definition below.
QSizeF scaleSize();

// Each panel goes to the free corner it covers least.
Furniture placeFurniture(const QList<Stop>& stops, const QRectF& area, const QSizeF& legendSize) {
    QList<int> freeCorners = {0, 1, 2, 3};
    // A tie keeps the lower-numbered corner, since only a strictly smaller count replaces it. The
    // title and legend draw from disjoint pairs, so a corner is always left for each panel, and
    // chosen never stays at -1.
    auto takeCorner = [&](const QSizeF& size, const QList<int>& allowed) {
        int chosen = -1;
        int least = 0;
        for (const int corner : freeCorners) {
            if (!allowed.contains(corner)) {
                continue;
            }
            const int covered = coverage(cornerBox(corner, size, area), stops);
            if (chosen < 0 || covered < least) {
                chosen = corner;
                least = covered;
            }
        }
        freeCorners.removeAll(chosen);
        return cornerBox(chosen, size, area);
    };
    Furniture furniture;
    furniture.title = takeCorner(kTitleSize, {0, 1});
    furniture.legend = takeCorner(legendSize, {2, 3});
    furniture.scale = takeCorner(scaleSize(), {0, 1, 2, 3});
    return furniture;
}

// The paper kept between a panel and the nearest stop's symbol.
constexpr qreal kPanelClearance = 3;

// The first panel that would hide a stop's symbol, if any.
std::optional<QRectF> panelOverStops(const Furniture& furniture, const QList<Stop>& stops) {
    // Panels are checked in the order title, legend, scale. A stop counts when its centre lies
    // within its symbol radius plus the clearance of the box.
    for (const QRectF& box : {furniture.title, furniture.legend, furniture.scale}) {
        for (const Stop& stop : stops) {
            const qreal r = symbolRadius(stop) + kPanelClearance;
            if (box.adjusted(-r, -r, r, r).contains(stop.at)) {
                return box;
            }
        }
    }
    return std::nullopt;
}

void drawPanel(QPainter& p, const QRectF& box) {
    p.setPen(QPen(kSoftInk, 1));
    p.setBrush(QColor(0xFF, 0xFD, 0xF7, 0xF0));
    p.drawRect(box);
    p.setPen(QPen(kSoftInk, 0.6));
    p.setBrush(Qt::NoBrush);
    // A second rule 3 pixels inside the border gives the double frame.
    p.drawRect(box.adjusted(3, 3, -3, -3));
}

// The figures are the program's own: its lines and the names of its stop list (a name that
// stands in two places is one name, as the passenger types it).
void drawTitle(QPainter& p, const QRectF& box, const QString& title, int lines, int stopNames) {
    drawPanel(p, box);
    p.setPen(kInk);
    const QFont titleFont = mapFont(30, true, false);
    p.setFont(titleFont);
    // A long title (an agency's name) is cut to the panel.
    p.drawText(box.adjusted(0, 10, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
               QFontMetricsF(titleFont).elidedText(title, Qt::ElideRight, box.width() - 16));
    p.setPen(kSoftInk);
    p.setFont(mapFont(13));
    //: The figures under the map's title: %1 the count of lines, %2 that of stop names.
    const QString figures =
        QCoreApplication::translate("CityMap", "%1　·　%2")
            .arg(QCoreApplication::translate("CityMap", "公交线路 %n 条", nullptr, lines),
                 QCoreApplication::translate("CityMap", "站点名称 %n 个", nullptr, stopNames));
    p.drawText(box.adjusted(0, 0, 0, -10), Qt::AlignHCenter | Qt::AlignBottom, figures);
}

// What the legend explains: only what the map draws.
struct LegendContent {
    std::array<bool, 3> roads = {false, false, false}; // by RoadClass
    bool stops = false;
    bool interchanges = false;
    bool termini = false;
    bool water = false;
    bool parks = false;

    // Each bool adds 0 or 1 through integer promotion.
    int entries() const {
        return static_cast<int>(std::count(roads.begin(), roads.end(), true)) + stops +
               interchanges + termini + water + parks;
    }
};

// The legend height is top + (entries - 1) * step + bottom. Seven entries give 46 + 150 + 33 =
// 229.
constexpr qreal kLegendTop = 46;      // from the panel's top to the first entry
constexpr qreal kLegendStep = 25;     // from one entry to the next
constexpr qreal kLegendBottom = 33;   // from the last entry to the panel's bottom
constexpr qreal kLegendTextLeft = 68; // from the panel's left to the captions
constexpr qreal kLegendMinWidth = 244;

QString legendCaption(RoadClass kind) {
    switch (kind) {
    case RoadClass::Trunk:
        return QCoreApplication::translate("CityMap", "公交干道（%n条线路以上）", nullptr,
                                           kTrunkRoadLines);
    case RoadClass::Main:
        return QCoreApplication::translate("CityMap", "主要公交道路");
    case RoadClass::Minor:
        break;
    }
    return QCoreApplication::translate("CityMap", "其他公交道路");
}

QString stopCaption() {
    return QCoreApplication::translate("CityMap", "公交站点");
}

QString interchangeCaption() {
    return QCoreApplication::translate("CityMap", "换乘站（%n条线路以上）", nullptr,
                                       kInterchangeLines);
}

QString terminusCaption() {
    return QCoreApplication::translate("CityMap", "线路起讫站");
}

QString waterCaption() {
    return QCoreApplication::translate("CityMap", "珠江及河涌");
}

QString parkCaption() {
    return QCoreApplication::translate("CityMap", "公园绿地");
}

// Lists the busiest road first, the reverse of the order in which roads are drawn.
const std::array<RoadClass, 3> kLegendRoads = {RoadClass::Trunk, RoadClass::Main, RoadClass::Minor};

// As wide as its longest caption needs, and as high as its entries.
QSizeF legendSize(const LegendContent& content) {
    const QFontMetricsF metrics(mapFont(13));
    qreal widest = 0;
    const auto measure = [&](bool shown, const QString& caption) {
        if (shown) {
            widest = std::max(widest, metrics.horizontalAdvance(caption));
        }
    };
    for (const RoadClass kind : kLegendRoads) {
        measure(content.roads[static_cast<std::size_t>(kind)], legendCaption(kind));
    }
    measure(content.stops, stopCaption());
    measure(content.interchanges, interchangeCaption());
    measure(content.termini, terminusCaption());
    measure(content.water, waterCaption());
    measure(content.parks, parkCaption());
    // A width of 68 + widest + 16 is rounded up and never below 244. An empty legend is still
    // given one entry's height, 79 pixels.
    const qreal width = std::max(kLegendMinWidth, std::ceil(kLegendTextLeft + widest + 16));
    const int entries = std::max(content.entries(), 1);
    return {width, kLegendTop + (entries - 1) * kLegendStep + kLegendBottom};
}

// Same captions in the same order as drawLegend, for MapFigures::legend.
QStringList legendCaptions(const LegendContent& content) {
    QStringList captions;
    for (const RoadClass kind : kLegendRoads) {
        if (content.roads[static_cast<std::size_t>(kind)]) {
            captions.append(legendCaption(kind));
        }
    }
    const std::array<std::pair<bool, QString>, 5> others = {
        std::pair{content.stops, stopCaption()},
        std::pair{content.interchanges, interchangeCaption()},
        std::pair{content.termini, terminusCaption()}, std::pair{content.water, waterCaption()},
        std::pair{content.parks, parkCaption()}};
    for (const auto& [shown, caption] : others) {
        if (shown) {
            captions.append(caption);
        }
    }
    return captions;
}

void drawLegend(QPainter& p, const QRectF& box, const LegendContent& content) {
    drawPanel(p, box);
    p.setPen(kInk);
    p.setFont(mapFont(16, true));
    p.drawText(QRectF(box.left(), box.top() + 8, box.width(), 22), Qt::AlignHCenter,
               QCoreApplication::translate("CityMap", "图　例"));
    const QFont font = mapFont(13);
    p.setFont(font);
    const qreal x = box.left() + 16;
    qreal y = box.top() + kLegendTop;
    auto caption = [&](const QString& text) {
        p.setPen(kInk);
        p.drawText(QPointF(box.left() + kLegendTextLeft, y + 5), text);
        y += kLegendStep;
    };
    for (const RoadClass kind : kLegendRoads) {
        if (!content.roads[static_cast<std::size_t>(kind)]) {
            continue;
        }
        const qreal w = roadWidth(kind);
        // The flat-capped fill runs from x + 1 to x + 39 over the 40-pixel casing, so the casing
        // shows at both ends and along the sides.
        p.setPen(QPen(roadCasing(kind), w + 2, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(x, y), QPointF(x + 40, y));
        p.setPen(QPen(roadFill(kind), w, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(x + 1, y), QPointF(x + 39, y));
        caption(legendCaption(kind));
    }
    // One sample is reused and altered step by step. The ordinary sample is drawn before lines is
    // raised, and the terminus sample keeps the raised count, which is harmless because the
    // terminus test comes first in drawStopSymbol.
    Stop sample;
    if (content.stops) {
        sample.at = QPointF(x + 20, y);
        drawStopSymbol(p, sample);
        caption(stopCaption());
    }
    if (content.interchanges) {
        sample.at = QPointF(x + 20, y);
        sample.lines = kInterchangeLines;
        drawStopSymbol(p, sample);
        caption(interchangeCaption());
    }
    if (content.termini) {
        sample.at = QPointF(x + 20, y);
        sample.terminus = true;
        drawStopSymbol(p, sample);
        caption(terminusCaption());
    }
    if (content.water) {
        p.setPen(QPen(kBank, 1));
        p.setBrush(kWater);
        p.drawRect(QRectF(x, y - 6, 40, 12));
        caption(waterCaption());
    }
    if (content.parks) {
        p.setPen(QPen(kParkEdge, 1));
        p.setBrush(kPark);
        p.drawRect(QRectF(x, y - 6, 40, 12));
        caption(parkCaption());
    }
}

QSizeF scaleSize() {
    return {330, 74};
}

void drawScaleAndNorth(QPainter& p, const QRectF& box, double pixelsPerKm) {
    drawPanel(p, box);
    // Steps of a round length, at least 45 pixels each, two to four of them.
    double kmPerStep = 10;
    // Takes the first listed step reaching 45 pixels, or 10 km if none does. At 60 pixels per km,
    // 0.5 gives 30 and 1.0 gives 60, so the step is 1 km; 190 / 60 truncates to 3 steps, a
    // 180-pixel bar labelled 0 to 3.
    for (const double step : {0.5, 1.0, 2.0, 5.0, 10.0}) {
        if (step * pixelsPerKm >= 45) {
            kmPerStep = step;
            break;
        }
    }
    const qreal stepPx = kmPerStep * pixelsPerKm;
    const int steps = std::clamp(static_cast<int>(190 / stepPx), 2, 4);
    const qreal x0 = box.left() + 22;
    const qreal y0 = box.top() + 40;
    const QFont font = mapFont(12);
    p.setFont(font);
    for (int i = 0; i < steps; ++i) {
        p.setPen(QPen(kInk, 1));
        // Steps alternate filled and white, starting filled.
        p.setBrush(i % 2 == 0 ? kInk : Qt::white);
        p.drawRect(QRectF(x0 + i * stepPx, y0, stepPx, 6));
    }
    p.setPen(kInk);
    for (int i = 0; i <= steps; ++i) {
        // The 'g' format with 3 digits prints 0.5, 1.5 and 10 without trailing zeros.
        const QString text = QString::number(i * kmPerStep, 'g', 3);
        const qreal w = QFontMetricsF(font).horizontalAdvance(text);
        p.drawText(QPointF(x0 + i * stepPx - w / 2, y0 - 6), text);
    }
    p.drawText(QPointF(x0 + steps * stepPx + 10, y0 + 7),
               QCoreApplication::translate("CityMap", "公里"));
    // Representative fraction at 96 dots per inch, rounded to a thousand.
    const double metresPerPixel = 1000.0 / pixelsPerKm;
    // At 60 pixels per km, a pixel is 16.67 m. Then 16.67 / 0.0254 * 96 / 1000 is about 62.99,
    // which rounds to 63, so the panel reads 1:63000.
    const long fraction = std::lround(metresPerPixel / 0.0254 * 96.0 / 1000.0) * 1000;
    p.setFont(mapFont(11));
    p.setPen(kSoftInk);
    //: %1 is the denominator of the representative fraction.
    p.drawText(QPointF(x0, y0 + 24),
               QCoreApplication::translate("CityMap", "比例尺 1:%1（屏幕 100%）").arg(fraction));

    // North arrow at the right of the panel.
    const QPointF tip(box.right() - 34, box.top() + 22);
    QPolygonF left;
    // Two halves share the tip and a notch 29 pixels below it; the left half is filled with ink
    // and the right with white.
    left << tip << QPointF(tip.x() - 9, tip.y() + 36) << QPointF(tip.x(), tip.y() + 29);
    QPolygonF right;
    right << tip << QPointF(tip.x() + 9, tip.y() + 36) << QPointF(tip.x(), tip.y() + 29);
    p.setPen(QPen(kInk, 1));
    p.setBrush(kInk);
    p.drawPolygon(left);
    p.setBrush(Qt::white);
    p.drawPolygon(right);
    p.setPen(kInk);
    p.setFont(mapFont(14, true));
    //: The north arrow's letter.
    p.drawText(QRectF(tip.x() - 20, tip.y() - 20, 40, 18), Qt::AlignCenter,
               QCoreApplication::translate("CityMap", "北"));
}

// The river's name is written along its course, one character at a time, where the course
// is straight enough and crosses the fewest stops.
void drawRiverName(QPainter& p, const QPainterPath& course, const QString& name,
                   const QList<Stop>& stops, const QRectF& area, LabelPlacer& placer) {
    const QFont font = mapFont(16, true, false);
    const QFontMetricsF metrics(font);
    // Characters are spaced 1.1 font heights apart along the course; span runs from the first
    // character's centre to the last one's.
    const qreal spacing = metrics.height() * 1.1; // characters spread out along the water
    const qreal span = spacing * (name.size() - 1);
    const qreal length = course.length();
    // The name is dropped if the course is shorter than the span plus 20 pixels at each end. The
    // emptiness test also covers the negative span an empty name gives.
    if (name.isEmpty() || length < span + 40) {
        return;
    }
    qreal bestStart = -1;
    qreal bestScore = 0;
    // Candidate starts are tried every 8 pixels. Score: twice each character's turn in degrees
    // from the first tangent, plus 40 for each stop within 24 pixels on both axes, plus 500 where
    // the placer reports a collision.
    for (qreal start = 20; start + span + 20 <= length; start += 8) {
        qreal score = 0;
        qreal firstAngle = course.angleAtPercent(course.percentAtLength(start));
        bool inside = true;
        for (qsizetype i = 0; i < name.size(); ++i) {
            const qreal t = course.percentAtLength(start + spacing * i);
            const QPointF at = course.pointAtPercent(t);
            inside = inside && area.adjusted(30, 30, -30, -30).contains(at);
            qreal turn = std::abs(course.angleAtPercent(t) - firstAngle);
            // Wraps the difference, so tangents of 350 and 10 degrees differ by 20.
            turn = std::min(turn, 360 - turn);
            score += turn * 2;
            for (const Stop& stop : stops) {
                const QPointF d = stop.at - at;
                if (std::abs(d.x()) < 24 && std::abs(d.y()) < 24) {
                    score += 40;
                }
            }
            score += placer.collides(QRectF(at.x() - 10, at.y() - 10, 20, 20), false) ? 500 : 0;
        }
        // Only starts with every character at least 30 pixels inside the area count. The lowest
        // score wins, and a tie keeps the earlier start.
        if (inside && (bestStart < 0 || score < bestScore)) {
            bestStart = start;
            bestScore = score;
        }
    }
    if (bestStart < 0) {
        return;
    }
    // Upright characters, read from west to east or from north to south.
    const QPointF from = course.pointAtPercent(course.percentAtLength(bestStart));
    const QPointF to = course.pointAtPercent(course.percentAtLength(bestStart + span));
    const QPointF d = to - from;
    // The dominant axis decides. A mostly horizontal stretch running west, or a mostly vertical
    // one running up the screen, takes the characters in reverse so the name reads west to east or
    // north to south.
    const bool reversed = std::abs(d.x()) >= std::abs(d.y()) ? d.x() < 0 : d.y() < 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const qreal t = course.percentAtLength(bestStart + spacing * i);
        const QPointF at = course.pointAtPercent(t);
        const QString c(name[reversed ? name.size() - 1 - i : i]);
        const qreal w = metrics.horizontalAdvance(c);
        // Characters are not rotated. Shifting down by 0.38 of the pixel size centres each glyph
        // on the course.
        drawHaloText(p, at + QPointF(-w / 2, font.pixelSize() * 0.38), c, font, kWaterText, 2.5);
        placer.addObstacle(QRectF(at.x() - 10, at.y() - 10, 20, 20), LabelPlacer::Layer::Label);
    }
}

} // namespace

QImage drawCityMap(const NetworkGeography& g, MapFigures* figures) {
    // The image is always kMapWidth by kMapHeight, whatever the network's extent.
    QImage image(kMapWidth, kMapHeight, QImage::Format_RGB32);
    image.fill(kPaper);
    const QRectF area(kMargin, kMargin, kMapWidth - 2 * kMargin, kMapHeight - 2 * kMargin);

    QList<QPointF> located;
    for (const BusLine& line : g.lines) {
        located.append(line.where);
    }
    if (located.isEmpty()) {
        located.append(QPointF(0, 0)); // no place known: paper, title and legend only
    }
    QHash<QString, int> indexOf;
    // The first projection only positions stops for choosing the legend and panel corners; the
    // loop below may fit them again.
    QList<Stop> stops = collectStops(g, fitProjection(located, area), &indexOf);
    const QList<Road> roads = collectRoads(g, indexOf);

    LegendContent legend;
    for (const Road& road : roads) {
        legend.roads[static_cast<std::size_t>(road.kind())] = true;
    }
    for (const Stop& stop : stops) {
        // Mirrors drawStopSymbol's precedence, so a legend entry appears only for a symbol kind
        // the map actually draws.
        legend.stops = legend.stops || (!stop.terminus && !stop.interchange());
        legend.interchanges = legend.interchanges || (!stop.terminus && stop.interchange());
        legend.termini = legend.termini || stop.terminus;
    }
    legend.water = !g.rivers.isEmpty();
    legend.parks = !g.parks.isEmpty();
    const QSizeF legendBoxSize = legendSize(legend);

    // The stops are fitted into the map, then the panels go to the corners; where a panel would
    // hide a stop, the stops are fitted again into less room, off that panel, sideways or up or
    // down, whichever keeps the map larger. Each round takes more room, so the rounds end.
    QMarginsF cut;
    Projection proj = fitProjection(located, area);
    Furniture furniture = placeFurniture(stops, area, legendBoxSize);
    // At most 8 rounds. The cuts only grow, because each new margin is the max of the old one and
    // the needed one.
    for (int round = 0; round < 8; ++round) {
        const std::optional<QRectF> panel = panelOverStops(furniture, stops);
        if (!panel) {
            break;
        }
        // Beyond the largest symbol and its clearance.
        const qreal clear = 5 + kPanelClearance + 1;
        QMarginsF sideways = cut;
        if (panel->center().x() < area.center().x()) {
            // fitProjection later adds kNameRoomX inside the room, so the stops start clear pixels
            // right of the panel. A title box ending at x = 354 gives a cut of 354 + 9 - 14 - 70 =
            // 279, and the stops then begin at 14 + 279 + 70 = 363.
            sideways.setLeft(
                std::max(cut.left(), panel->right() + clear - area.left() - kNameRoomX));
        } else {
            sideways.setRight(
                std::max(cut.right(), area.right() - panel->left() + clear - kNameRoomX));
        }
        QMarginsF upOrDown = cut;
        if (panel->center().y() < area.center().y()) {
            upOrDown.setTop(std::max(cut.top(), panel->bottom() + clear - area.top() - kNameRoomY));
        } else {
            upOrDown.setBottom(
                std::max(cut.bottom(), area.bottom() - panel->top() + clear - kNameRoomY));
        }
        const auto roomFor = [&](const QMarginsF& margins) {
            const QRectF room = area.marginsRemoved(margins);
            // A room narrower than 240 or lower than 180 pixels would leave no room for the stops,
            // so that choice scores 0 and is refused.
            return room.width() > 2 * kNameRoomX + 100 && room.height() > 2 * kNameRoomY + 100
                       ? fitProjection(located, room).scale
                       : 0.0;
        };
        const double sidewaysScale = roomFor(sideways);
        const double upOrDownScale = roomFor(upOrDown);
        if (sidewaysScale <= 0 && upOrDownScale <= 0) {
            break;
        }
        // The choice that keeps the larger scale wins; a tie goes sideways. If it brings no
        // change, the loop stops so it cannot repeat the same round.
        const QMarginsF more = sidewaysScale >= upOrDownScale ? sideways : upOrDown;
        if (more == cut) {
            break;
        }
        cut = more;
        proj = fitProjection(located, area.marginsRemoved(cut));
        // Must be cleared. collectStops only inserts keys it lacks, so old entries would point
        // past the new, initially empty stop list. The stops come back in the same order, so the
        // road indices stay valid.
        indexOf.clear();
        stops = collectStops(g, proj, &indexOf);
        // Panels are placed again because stop coverage of each corner changed. The legend size
        // does not depend on positions, so it is kept.
        furniture = placeFurniture(stops, area, legendBoxSize);
    }

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The clip keeps the built-up circles, the far-extended rivers and the roads inside the neat
    // line; it is lifted before labels and panels.
    p.setClipRect(area);

    // Built-up land round the stops, lighter than the open country.
    const qreal builtUp = 0.55 * proj.scale;
    p.setPen(Qt::NoPen);
    p.setBrush(kBuiltUpEdge);
    for (const Stop& stop : stops) {
        p.drawEllipse(stop.at, builtUp * 1.25, builtUp * 1.25);
    }
    p.setBrush(kBuiltUp);
    for (const Stop& stop : stops) {
        p.drawEllipse(stop.at, builtUp, builtUp);
    }

    for (const NamedOutline& park : g.parks) {
        drawPark(p, park, proj);
    }
    // A width of 0.28 km in pixels, held between 9 and 26. The bank pen is 2.4 wider, showing 1.2
    // pixels on each side.
    const qreal riverWidth = std::clamp(0.28 * proj.scale, 9.0, 26.0);
    // Kept at the same index as g.rivers, which drawRiverName relies on below.
    QList<QPainterPath> courses;
    for (const NamedOutline& river : g.rivers) {
        courses.append(smoothCourse(withOpenEnds(river, g.rivers), proj));
    }
    for (const QPainterPath& course : courses) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kBank, riverWidth + 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(course);
        p.setPen(QPen(kWater, riverWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(course);
    }

    // Roads: every casing below every fill, the busier roads on top.
    const std::array<RoadClass, 3> order = {RoadClass::Minor, RoadClass::Main, RoadClass::Trunk};
    std::array<QPainterPath, 3> paths;
    for (const Road& road : roads) {
        QPainterPath& path = paths[static_cast<std::size_t>(road.kind())];
        path.moveTo(stops[road.from].at);
        path.lineTo(stops[road.to].at);
    }
    p.setBrush(Qt::NoBrush);
    for (const RoadClass kind : order) {
        p.setPen(QPen(roadCasing(kind), roadWidth(kind) + 2, Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
        p.drawPath(paths[static_cast<std::size_t>(kind)]);
    }
    for (const RoadClass kind : order) {
        p.setPen(QPen(roadFill(kind), roadWidth(kind), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(paths[static_cast<std::size_t>(kind)]);
    }

    // Symbols: ordinary stops first so termini and interchanges stay visible.
    for (int pass = 0; pass < 3; ++pass) {
        for (const Stop& stop : stops) {
            // Pass 0 draws ordinary stops, pass 1 interchanges that are not termini, pass 2
            // termini, so the last-drawn symbols stay on top.
            const int rank = stop.terminus ? 2 : (stop.interchange() ? 1 : 0);
            if (rank == pass) {
                drawStopSymbol(p, stop);
            }
        }
    }
    p.setClipping(false);

    // Map furniture: no name is written under a panel.
    LabelPlacer placer(area.adjusted(2, 2, -2, -2));
    const QRectF& titleBox = furniture.title;
    const QRectF& legendBox = furniture.legend;
    const QRectF& scaleBox = furniture.scale;
    for (const QRectF& box : {titleBox, legendBox, scaleBox}) {
        // Panels are grown 4 pixels as label obstacles, and symbols are entered at their
        // symbolRadius, so names keep off both.
        placer.addObstacle(box.adjusted(-4, -4, 4, 4), LabelPlacer::Layer::Label);
    }
    for (const Stop& stop : stops) {
        const qreal r = symbolRadius(stop);
        placer.addObstacle(QRectF(stop.at.x() - r, stop.at.y() - r, 2 * r, 2 * r),
                           LabelPlacer::Layer::Symbol);
    }

    // River names are placed before park and stop names, so they claim their room first.
    for (qsizetype i = 0; i < g.rivers.size(); ++i) {
        drawRiverName(p, courses[i], g.rivers[i].name, stops, area, placer);
    }
    for (const NamedOutline& park : g.parks) {
        const QRectF bounds = outlinePath(park, proj, true).boundingRect();
        // Large parks and hills carry their names in larger type.
        const bool large = bounds.width() > 90 && bounds.height() > 40;
        const QFont parkFont = mapFont(large ? 16 : 12, large, false);
        const QSizeF size = labelSize(park.name, parkFont);
        const QRectF box(bounds.center().x() - size.width() / 2,
                         bounds.center().y() - size.height() / 2, size.width(), size.height());
        if (!placer.collides(box, true) && area.contains(box)) {
            placer.addObstacle(box, LabelPlacer::Layer::Label);
            drawHaloText(p, baselineIn(box, parkFont), park.name, parkFont,
                         isLake(park) ? kWaterText : kParkText, 2.5);
        }
    }

    // Stop names: big interchanges and termini first, the busiest first, then the others by
    // the number of lines that serve them. An important name that finds no room beside its
    // stop stands a little off with a leader line, or smaller, or over other stops' dots;
    // no name is ever written over another.
    QList<int> labelOrder;
    for (int i = 0; i < stops.size(); ++i) {
        labelOrder.append(i);
    }
    auto rank = [&](int i) {
        const Stop& s = stops[i];
        return (s.interchange() ? 2000 : 0) + (s.terminus ? 1000 : 0) + s.lines;
    };
    std::stable_sort(labelOrder.begin(), labelOrder.end(),
                     [&](int a, int b) { return rank(a) > rank(b); });
    MapFigures result;
    for (const int i : labelOrder) {
        const Stop& stop = stops[i];
        const bool required = stop.terminus || stop.interchange();
        const qreal radius = symbolRadius(stop);
        QFont font = labelFont(stop, false);
        // Ordinary stops get this single attempt. Required ones also retry with the other
        // arguments below, then in the smaller font, then back in the normal font.
        auto placed = placer.place(stop.at, labelSize(stop.name, font), radius, 1, false);
        if (!placed && required) {
            placed = placer.place(stop.at, labelSize(stop.name, font), radius, 4, false);
        }
        if (!placed && required) {
            font = labelFont(stop, true);
            placed = placer.place(stop.at, labelSize(stop.name, font), radius, 4, false);
        }
        if (!placed && required) {
            font = labelFont(stop, false);
            placed = placer.place(stop.at, labelSize(stop.name, font), radius, 2, true);
        }
        if (!placed) {
            // A stop whose name found no place is counted as skipped, separately for required and
            // other stops, and gets no label.
            ++(required ? result.requiredLabelsSkipped : result.labelsSkipped);
            continue;
        }
        ++result.labelsPlaced;
        if (placed->detached) {
            ++result.labelsWithLeaders;
            const QRectF& box = placed->box;
            // Clamping the stop's centre into the box gives the box's nearest point. The leader
            // starts half a pixel outside the symbol radius and is drawn only when the gap exceeds
            // radius + 1.
            const QPointF near(std::clamp(stop.at.x(), box.left(), box.right()),
                               std::clamp(stop.at.y(), box.top(), box.bottom()));
            const QPointF d = near - stop.at;
            const qreal length = std::hypot(d.x(), d.y());
            if (length > radius + 1) {
                p.setPen(QPen(kSoftInk, 0.8));
                p.drawLine(stop.at + d * ((radius + 0.5) / length), near);
            }
        }
        drawHaloText(p, baselineIn(placed->box, font), stop.name, font, labelInk(stop));
    }

    // The line count comes from g.lines, while the stop-name count is taken as given in
    // g.stopNames rather than from the merged stops.
    drawTitle(p, titleBox, g.title, static_cast<int>(g.lines.size()), g.stopNames);
    drawLegend(p, legendBox, legend);
    drawScaleAndNorth(p, scaleBox, proj.scale);

    // Neat line: a thin outer and a firmer inner rule.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kInk, 2));
    p.drawRect(area);
    p.setPen(QPen(kInk, 0.8));
    p.drawRect(area.adjusted(-5, -5, 5, 5));
    p.end();

    result.stops = static_cast<int>(stops.size());
    result.roadSegments = static_cast<int>(roads.size());
    for (const Stop& stop : stops) {
        result.termini += stop.terminus ? 1 : 0;
        result.interchanges += stop.interchange() ? 1 : 0;
    }
    // Uses the final projection, the same one the scale bar was drawn with. At 60 pixels per km
    // this gives 16.67.
    result.metresPerPixel = 1000.0 / proj.scale;
    result.panels = {titleBox, legendBox, scaleBox};
    for (const Stop& stop : stops) {
        result.stopPlaces.append(stop.at);
    }
    result.legend = legendCaptions(legend);
    // figures may be null, in which case the counts are computed but not returned.
    if (figures) {
        *figures = result;
    }
    return image;
}

} // namespace kavento::citymap
