#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

// Which edges of a rectangle a drag moves: none (the whole rectangle moves), one edge, or two
// adjacent edges (a corner). Page space (points, y up): `top` is the edge with the larger y.
struct MarkGrip {
    bool left = false, right = false, bottom = false, top = false;

    // The smallest width and height a resize leaves, in points.
    static constexpr double smallest = 3;

    // The grip under `point` for `rect`, or none when the point is farther than `slop` outside it.
    static std::optional<MarkGrip> at(QPointF point, const QRectF &rect, double slop);

    bool isMove() const { return !left && !right && !bottom && !top; }
    // `rect` as the whole drag `by` since the press leaves it, kept inside `bounds`.
    QRectF apply(QPointF by, const QRectF &rect, const QRectF &bounds) const;
    // "move", "top", "bottomLeft" …
    QString cursorName() const;

    bool operator==(const MarkGrip &) const = default;
};
