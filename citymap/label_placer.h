// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Greedy label placement: each label tries positions around its point in order of preference
// and takes the first one that is free. Stop symbols and map furniture are obstacles too; a
// label may be allowed to cover symbols (never other labels) when nothing else is free.

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace kavento::citymap {

class LabelPlacer {
public:
    enum class Layer { Symbol, Label };

    struct Placement {
        QRectF box;
        bool detached = false; // set off from its point; wants a leader line
    };

    explicit LabelPlacer(const QRectF& bounds, qreal cellSize = 48);

    void addObstacle(const QRectF& rect, Layer layer);

    // Places a label of `size` beside a symbol of radius `clearance` at `anchor`. `rings` is
    // how many distances from the point are tried (1: next to it only). The chosen box is
    // recorded as a label; nothing is returned when no position is free.
    std::optional<Placement> place(const QPointF& anchor, const QSizeF& size, qreal clearance,
                                   int rings, bool overSymbols);

    // Whether `rect` overlaps a recorded rectangle (labels only, or symbols too).
    bool collides(const QRectF& rect, bool withSymbols) const;

private:
    QList<QPoint> cellsOf(const QRectF& rect) const;

    QRectF bounds_;
    qreal cellSize_;
    QList<QRectF> rects_;
    QList<Layer> layers_;
    QHash<QPoint, QList<int>> cells_;
};

} // namespace kavento::citymap
