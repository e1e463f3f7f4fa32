// SPDX-License-Identifier: GPL-3.0-or-later
#include "citymap/network_geography.h"

#include "data/network.h"

#include <QFile>

#include <cmath>

namespace kavento::citymap {

namespace {

std::optional<double> parseNumber(const QString& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

// Points are separated by spaces (runs of spaces are fine) and written x,y with exactly one comma.
// Example: "1,2 3,4" gives two points. Any malformed piece, or fewer than two points, refuses the
// whole field.
std::optional<QList<QPointF>> parsePoints(const QString& field) {
    QList<QPointF> points;
    for (const QString& point : field.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList xy = point.split(QLatin1Char(','));
        if (xy.size() != 2) {
            return std::nullopt;
        }
        const auto x = parseNumber(xy[0]);
        const auto y = parseNumber(xy[1]);
        if (!x || !y) {
            return std::nullopt;
        }
        points.append(QPointF(*x, *y));
    }
    if (points.size() < 2) {
        return std::nullopt;
    }
    return points;
}

} // namespace

// Each stop is the text before a '>'; anything after the last '>' is dropped. Example: "5>A>B>"
// gives name "5" and stops A, B, while "5>A>B" gives only A. A row without '>' is all name with no
// stops. ">>" yields an empty stop name.
BusLine splitRouteRow(const QString& row) {
    BusLine line;
    const qsizetype first = row.indexOf(QLatin1Char('>'));
    if (first < 0) {
        line.name = row;
        return line;
    }
    line.name = row.left(first);
    qsizetype start = first + 1;
    for (qsizetype p = start; p < row.size(); ++p) {
        if (row[p] == QLatin1Char('>')) {
            line.stops.append(row.mid(start, p - start));
            start = p + 1;
        }
    }
    return line;
}

// Reads tab-separated records line by line and ignores unknown kinds. Only after the whole file is
// read are the route stops resolved to places, so place records may come before or after the
// routes.
std::optional<NetworkGeography> loadNetworkGeography(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return std::nullopt;
    }
    NetworkGeography geography;
    int lineNo = 0;
    // Captures lineNo by reference, so the message names the line being read. Failures found after
    // the loop name the last line of the file.
    auto fail = [&](const QString& why) {
        *error = QStringLiteral("%1:%2: %3").arg(path).arg(lineNo).arg(why);
        return std::nullopt;
    };
    while (!file.atEnd()) {
        ++lineNo;
        QString line = QString::fromUtf8(file.readLine());
        // A byte-order mark is stripped from the first line only.
        if (lineNo == 1 && line.startsWith(QChar(0xFEFF))) {
            line.remove(0, 1);
        }
        // Strips LF and CR, so files with CRLF line ends parse the same.
        while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        // split always yields at least one field, so fields[0] exists even for a line without
        // tabs.
        const QStringList fields = line.split(QLatin1Char('\t'));
        const QString& kind = fields[0];
        if (kind == QLatin1String("route")) {
            // For a route, only the third field is used; the second is not read.
            if (fields.size() != 3) {
                return fail(QStringLiteral("a route record has three fields"));
            }
            geography.lines.append(splitRouteRow(fields[2]));
        } else if (kind == QLatin1String("place")) {
            if (fields.size() != 4 && fields.size() != 5) {
                return fail(QStringLiteral("a place record has four fields, or five for one line"));
            }
            const auto x = parseNumber(fields[2]);
            const auto y = parseNumber(fields[3]);
            if (!x || !y) {
                return fail(QStringLiteral("a place needs two numbers of kilometres"));
            }
            // A fifth field is a line index from 1, matching the l + 1 used when resolving. The
            // place is then filed under "name\tindex" and stands only for that line.
            if (fields.size() == 5) {
                bool ok = false;
                const int line = fields[4].toInt(&ok);
                if (!ok || line < 1) {
                    return fail(QStringLiteral("a line's place names the line by its index"));
                }
                geography.linePlaces.insert(fields[1] + QLatin1Char('\t') + QString::number(line),
                                            QPointF(*x, *y));
            } else {
                geography.places.insert(fields[1], QPointF(*x, *y));
            }
        } else if (kind == QLatin1String("river") || kind == QLatin1String("park")) {
            if (fields.size() != 3) {
                return fail(QStringLiteral("a river or park record has three fields"));
            }
            const auto points = parsePoints(fields[2]);
            if (!points) {
                return fail(QStringLiteral("an outline is two or more points written x,y"));
            }
            // Both kinds carry the same fields and differ only in the list they join.
            auto& list = kind == QLatin1String("river") ? geography.rivers : geography.parks;
            list.append(NamedOutline{fields[1], *points});
        } else if (kind == QLatin1String("station")) {
            // The stop list itself does not show on the map; its length is in the title.
            ++geography.stopNames;
        }
    }
    if (geography.lines.isEmpty()) {
        return fail(QStringLiteral("the table holds no route rows"));
    }
    // A line's own place wins over the general one. Example: stop "X" on the second line looks up
    // "X\t2" first, then "X".
    for (qsizetype l = 0; l < geography.lines.size(); ++l) {
        BusLine& busLine = geography.lines[l];
        const QString own = QLatin1Char('\t') + QString::number(l + 1);
        for (const QString& stop : busLine.stops) {
            const auto mine = geography.linePlaces.constFind(stop + own);
            if (mine != geography.linePlaces.cend()) {
                busLine.where.append(*mine);
            } else if (geography.places.contains(stop)) {
                busLine.where.append(geography.places.value(stop));
            } else {
                // A stop with neither kind of place fails the whole load.
                return fail(
                    QStringLiteral("stop '%1' of line '%2' has no place").arg(stop, busLine.name));
            }
        }
    }
    return geography;
}

// Network lines are numbered from 1 to lineCount, so index 0 of places, linename and linestops is
// never read.
NetworkGeography geographyOf(const data::Network& network, const QString& title) {
    NetworkGeography geography;
    geography.title = title;
    geography.stopNames = network.stationCount();
    // Kilometres on a plane tangent at the middle of the known places; a city is small enough
    // for this to be true to scale.
    double minLat = 90;
    double maxLat = -90;
    double minLon = 180;
    double maxLon = -180;
    for (int i = 1; i <= network.lineCount(); ++i) {
        for (const data::StopPlace& place : network.places[static_cast<std::size_t>(i)]) {
            if (place.known()) {
                minLat = std::min(minLat, place.latitude);
                maxLat = std::max(maxLat, place.latitude);
                minLon = std::min(minLon, place.longitude);
                maxLon = std::max(maxLon, place.longitude);
            }
        }
    }
    const double midLat = (minLat + maxLat) / 2;
    const double midLon = (minLon + maxLon) / 2;
    constexpr double kPi = 3.14159265358979323846;
    const double kmPerDegreeNorth = 111.32;
    // A degree of longitude shrinks with the cosine of the latitude. At 60° it is 111.32 × 0.5 =
    // 55.66 km.
    const double kmPerDegreeEast = 111.32 * std::cos(midLat * kPi / 180);
    for (int i = 1; i <= network.lineCount(); ++i) {
        const auto& places = network.places[static_cast<std::size_t>(i)];
        BusLine line;
        line.name = QString::fromStdU16String(network.linename[static_cast<std::size_t>(i)]);
        const std::vector<std::u16string_view> stops =
            data::splitStops(network.linestops[static_cast<std::size_t>(i)]);
        // Stops without a place are left off; the line runs on between its neighbours.
        for (std::size_t k = 0; k < stops.size() && k < places.size(); ++k) {
            if (places[k].known()) {
                line.stops.append(QString::fromStdU16String(std::u16string(stops[k])));
                line.where.append(QPointF((places[k].longitude - midLon) * kmPerDegreeEast,
                                          (places[k].latitude - midLat) * kmPerDegreeNorth));
            }
        }
        // Lines without any known stop are left out, so an index into geography.lines need not
        // match the network's line number.
        if (!line.stops.isEmpty()) {
            geography.lines.append(line);
        }
    }
    return geography;
}

} // namespace kavento::citymap
