/*
 * Records every placed rectangle in rects_ and indexes it in cells_, a uniform grid mapping each
 * cell to the indices of the rectangles touching it, so overlap() only tests rectangles sharing a
 * cell. place() builds candidate rectangles around an anchor in order of preference. It returns
 * the first candidate inside bounds that overlaps nothing, or, for a required label, the one that
 * overlaps least. Every returned rectangle is recorded as an obstacle, so earlier calls take
 * precedence over later ones.
 */
#include "tools/pictures/label_placer.h"

#include <QSet>

#include <cmath>

namespace kavento::pictures {

LabelPlacer::LabelPlacer(const QRectF& bounds, qreal cellSize)
    : bounds_(bounds)
    , cellSize_(cellSize) {}

// The cell range is inclusive and uses floor, so negative coordinates map correctly. With cellSize
// 48, for example, left 40 and right 96 give x cells 0 to 2.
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

// The index is the rectangle's position in rects_. Nothing is ever removed, so stored indices stay
// valid.
void LabelPlacer::addObstacle(const QRectF& rect) {
    const int index = static_cast<int>(rects_.size());
    rects_.append(rect);
    for (const QPoint& cell : cellsOf(rect)) {
        cells_[cell].append(index);
    }
}

qreal LabelPlacer::overlap(const QRectF& rect) const {
    // A rectangle spanning several cells is listed in each of them; seen keeps its area from being
    // counted more than once.
    QSet<int> seen;
    qreal area = 0;
    for (const QPoint& cell : cellsOf(rect)) {
        const auto it = cells_.constFind(cell);
        if (it == cells_.constEnd()) {
            continue;
        }
        for (const int index : *it) {
            if (seen.contains(index)) {
                continue;
            }
            seen.insert(index);
            const QRectF common = rect.intersected(rects_[index]);
            if (!common.isEmpty()) {
                // Areas are summed per obstacle, so a region covered by two obstacles counts
                // twice.
                area += common.width() * common.height();
            }
        }
    }
    return area;
}

std::optional<QRectF> LabelPlacer::place(const QPointF& anchor, const QSizeF& size, qreal clearance,
                                         bool required) {
    const qreal w = size.width();
    const qreal h = size.height();
    // The gap leaves a 2-unit margin beyond the symbol's radius.
    const qreal gap = clearance + 2;
    const qreal ax = anchor.x();
    const qreal ay = anchor.y();
    // Right of the point first, then left, then above and below: the usual order of a
    // printed map. Required labels also try positions a little further out.
    QList<QRectF> candidates;
    // Labels that are not required get only the 8 candidates at push 0, while required labels get
    // 24.
    for (const qreal push : {0.0, 6.0, 12.0}) {
        if (push > 0 && !required) {
            break;
        }
        const qreal g = gap + push;
        // The diagonal positions use 0.7 of the gap sideways and half of it vertically.
        candidates << QRectF(ax + g, ay - h / 2, w, h)                 // right
                   << QRectF(ax + g * 0.7, ay - h - g * 0.5, w, h)     // upper right
                   << QRectF(ax + g * 0.7, ay + g * 0.5, w, h)         // lower right
                   << QRectF(ax - g - w, ay - h / 2, w, h)             // left
                   << QRectF(ax - g * 0.7 - w, ay - h - g * 0.5, w, h) // upper left
                   << QRectF(ax - g * 0.7 - w, ay + g * 0.5, w, h)     // lower left
                   << QRectF(ax - w / 2, ay - g - h, w, h)             // above
                   << QRectF(ax - w / 2, ay + g, w, h);                // below
    }
    std::optional<QRectF> best;
    qreal bestOverlap = 0;
    for (const QRectF& candidate : candidates) {
        // A candidate outside bounds is never taken, even for a required label, so a required
        // label with no candidate inside bounds still gets nothing.
        if (!bounds_.contains(candidate)) {
            continue;
        }
        const qreal area = overlap(candidate);
        // Rectangles that only touch intersect to an empty rectangle, so they count as a free
        // position.
        if (area == 0) {
            addObstacle(candidate);
            return candidate;
        }
        // Ties keep the earlier candidate, which follows the order of preference.
        if (!best || area < bestOverlap) {
            best = candidate;
            bestOverlap = area;
        }
    }
    if (required && best) {
        addObstacle(*best);
        return best;
    }
    return std::nullopt;
}

} // namespace kavento::pictures
