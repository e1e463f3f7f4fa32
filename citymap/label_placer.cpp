// SPDX-License-Identifier: GPL-3.0-or-later
#include "citymap/label_placer.h"

#include <cmath>

namespace kavento::citymap {

// Keeps the area every placed label must lie wholly inside, and the side of the square grid cells
// that obstacles are filed under. Both are in the same units as the rectangles, and the cell side
// is a divisor in cellsOf.
LabelPlacer::LabelPlacer(const QRectF& bounds, qreal cellSize)
    : bounds_(bounds)
    , cellSize_(cellSize) {}

// Lists every grid cell the rectangle touches, both edges inclusive. Flooring maps negative
// coordinates to negative cells. Example with cells of 48: a rect from x 40 to 100 gives columns 0
// to 2. A right edge of exactly 96 still adds column 2, which costs only an extra lookup because
// collides tests real intersection.
QList<QPoint> LabelPlacer::cellsOf(const QRectF& rect) const {
    QList<QPoint> cells;
    const int x0 = static_cast<int>(std::floor(rect.left() / cellSize_));
    const int x1 = static_cast<int>(std::floor(rect.right() / cellSize_));
    const int y0 = static_cast<int>(std::floor(rect.top() / cellSize_));
    const int y1 = static_cast<int>(std::floor(rect.bottom() / cellSize_));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            cells.append(QPoint(x, y));
        }
    }
    return cells;
}

// rects_ and layers_ grow together, so one index names the same rectangle in both. That index is
// filed in every cell the rectangle touches, so a query need only read the cells it covers itself.
void LabelPlacer::addObstacle(const QRectF& rect, Layer layer) {
    const int index = static_cast<int>(rects_.size());
    rects_.append(rect);
    layers_.append(layer);
    for (const QPoint& cell : cellsOf(rect)) {
        cells_[cell].append(index);
    }
}

// A rectangle filed in several cells may be met more than once; the first overlap returns, so
// repeats do not matter. With withSymbols false, only Label entries can block.
bool LabelPlacer::collides(const QRectF& rect, bool withSymbols) const {
    for (const QPoint& cell : cellsOf(rect)) {
        const auto it = cells_.constFind(cell);
        if (it == cells_.constEnd()) {
            continue;
        }
        for (const int index : *it) {
            if ((withSymbols || layers_[index] == Layer::Label) && rect.intersects(rects_[index])) {
                return true;
            }
        }
    }
    return false;
}

// Tries up to eight boxes per ring, ring by ring, and takes the first that lies inside the bounds
// and is free. rings of 0 or less tries nothing and returns nothing.
std::optional<LabelPlacer::Placement> LabelPlacer::place(const QPointF& anchor, const QSizeF& size,
                                                         qreal clearance, int rings,
                                                         bool overSymbols) {
    const qreal w = size.width();
    const qreal h = size.height();
    const qreal ax = anchor.x();
    const qreal ay = anchor.y();
    for (int ring = 0; ring < rings; ++ring) {
        // Right of the point first, then left, then above and below: the usual order of a
        // printed map. Outer rings stand further off and get a leader line.
        const qreal g = clearance + 2 + ring * (ring + 1) * 4.0;
        const QRectF candidates[] = {
            QRectF(ax + g, ay - h / 2, w, h),                 // right
            QRectF(ax + g * 0.7, ay - h - g * 0.5, w, h),     // upper right
            QRectF(ax + g * 0.7, ay + g * 0.5, w, h),         // lower right
            QRectF(ax - g - w, ay - h / 2, w, h),             // left
            QRectF(ax - g * 0.7 - w, ay - h - g * 0.5, w, h), // upper left
            QRectF(ax - g * 0.7 - w, ay + g * 0.5, w, h),     // lower left
            QRectF(ax - w / 2, ay - g - h, w, h),             // above
            QRectF(ax - w / 2, ay + g, w, h),                 // below
        };
        for (const QRectF& candidate : candidates) {
            // When overSymbols is set, only earlier labels block a candidate, so a label may cover
            // symbols but never another label.
            if (bounds_.contains(candidate) && !collides(candidate, !overSymbols)) {
                // Recording the chosen box here is what keeps later labels from taking the same
                // spot.
                addObstacle(candidate, Layer::Label);
                // Any box from ring 1 outward is marked detached.
                return Placement{candidate, ring > 0};
            }
        }
    }
    return std::nullopt;
}

} // namespace kavento::citymap
