// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The parts of the network table that the city map is drawn from: the route rows (for the
// roads between consecutive stops), each stop's place, and the river and park outlines.

#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <optional>

namespace kavento::data {
struct Network;
}

namespace kavento::citymap {

struct BusLine {
    QString name;
    QStringList stops;    // in riding order
    QList<QPointF> where; // each stop's place on this line (kilometres), set by the loader
};

struct NamedOutline {
    QString name;
    QList<QPointF> points; // kilometres
};

struct NetworkGeography {
    // The map's title.
    QString title = QStringLiteral("广州市区公交线路图");
    QList<BusLine> lines;
    QHash<QString, QPointF> places; // stop name -> kilometres east, kilometres north
    // Where a name two stops far apart share stands on one line: "name\tline index" -> place.
    QHash<QString, QPointF> linePlaces;
    QList<NamedOutline> rivers; // courses (centre lines)
    QList<NamedOutline> parks;  // closed outlines
    // The stop list's length: the stop names the program loads and completes.
    int stopNames = 0;
};

// Reads the table; on failure returns nothing and says why (with the line number) in *error.
std::optional<NetworkGeography> loadNetworkGeography(const QString& path, QString* error);

// The geography of a loaded network: its lines with the stops whose places are known, each
// stop's latitude and longitude turned into kilometres east and north of the network's middle.
// `title` names the map.
NetworkGeography geographyOf(const data::Network& network, const QString& title);

// Splits a route row "name>stop>stop>...>" into its name and stops.
BusLine splitRouteRow(const QString& row);

} // namespace kavento::citymap
