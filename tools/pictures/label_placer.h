#pragma once

// Greedy label placement: each label tries a few positions around its point in order of
// preference and takes the first one that overlaps nothing placed before it. Labels that find
// no free position are skipped, unless they are marked as required (termini, big
// interchanges): those take the position that overlaps least.

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace kavento::pictures {

class LabelPlacer {
public:
    explicit LabelPlacer(const QRectF& bounds, qreal cellSize = 48);

    // Something labels must keep clear of (a stop symbol, the legend).
    void addObstacle(const QRectF& rect);

    // Places a label of the given size beside a symbol of radius `clearance` at `anchor`.
    // Returns the label's rectangle (already recorded as an obstacle), or nothing if skipped.
    std::optional<QRectF> place(const QPointF& anchor, const QSizeF& size, qreal clearance,
                                bool required);

    // Total area of recorded rectangles that `rect` overlaps.
    qreal overlap(const QRectF& rect) const;

private:
    QList<QPoint> cellsOf(const QRectF& rect) const;

    QRectF bounds_;
    qreal cellSize_;
    QList<QRectF> rects_;
    QHash<QPoint, QList<int>> cells_;
};

} // namespace kavento::pictures
