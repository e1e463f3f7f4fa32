// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The city map: the network's roads, stops, river and parks drawn in the manner of a printed
// city map, with a title, legend, scale bar and north arrow.

#include "citymap/network_geography.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QStringList>

namespace kavento::citymap {

inline constexpr int kMapWidth = 1500;
inline constexpr int kMapHeight = 1034;

struct MapFigures {
    int stops = 0;
    int termini = 0;
    int interchanges = 0;
    int roadSegments = 0;
    int labelsPlaced = 0;
    int labelsSkipped = 0;
    int requiredLabelsSkipped = 0; // termini and interchanges that found no room at all
    int labelsWithLeaders = 0;
    double metresPerPixel = 0;
    QList<QRectF> panels;      // title, legend and scale, where they were drawn
    QList<QPointF> stopPlaces; // each stop's symbol
    QStringList legend;        // the legend's captions, top to bottom
};

QImage drawCityMap(const NetworkGeography& geography, MapFigures* figures);

} // namespace kavento::citymap
