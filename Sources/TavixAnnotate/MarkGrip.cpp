#include "MarkGrip.h"

#include <algorithm>

// QRectF's top() is the smaller y; in page space that is the bottom edge. These read as the page does.
namespace {
double minX(const QRectF &r) { return r.left(); }
double maxX(const QRectF &r) { return r.right(); }
double minY(const QRectF &r) { return r.top(); }
double maxY(const QRectF &r) { return r.bottom(); }
} // namespace

std::optional<MarkGrip> MarkGrip::at(QPointF point, const QRectF &rect, double slop)
{
    const QRectF r = rect.normalized();
    const QRectF grown = r.adjusted(-slop, -slop, slop, slop);
    // Half open: the maximum edges belong to the outside.
    const double x = point.x(), y = point.y();
    if (!(x >= minX(grown) && x < maxX(grown) && y >= minY(grown) && y < maxY(grown)))
        return std::nullopt;
    const double ex = std::min(r.width() / 3, slop), ey = std::min(r.height() / 3, slop);
    return MarkGrip{x < minX(r) + ex, x > maxX(r) - ex, y < minY(r) + ey, y > maxY(r) - ey};
}

QRectF MarkGrip::apply(QPointF by, const QRectF &rect, const QRectF &bounds) const
{
    const QRectF r = rect.normalized(), b = bounds.normalized();
    const double dx = by.x(), dy = by.y();
    if (isMove()) {
        const double x = std::min(std::max(minX(r) + dx, minX(b)), std::max(maxX(b) - r.width(), minX(b)));
        const double y = std::min(std::max(minY(r) + dy, minY(b)), std::max(maxY(b) - r.height(), minY(b)));
        return QRectF(x, y, r.width(), r.height());
    }
    // Each gripped edge follows the drag up to the bounds; the minimum size wins over the bounds.
    double x0 = minX(r), x1 = maxX(r), y0 = minY(r), y1 = maxY(r);
    if (left)
        x0 = std::min(maxX(r) - smallest, std::max(minX(r) + dx, minX(b)));
    if (right)
        x1 = std::max(std::min(maxX(r) + dx, maxX(b)), x0 + smallest);
    if (bottom)
        y0 = std::min(maxY(r) - smallest, std::max(minY(r) + dy, minY(b)));
    if (top)
        y1 = std::max(std::min(maxY(r) + dy, maxY(b)), y0 + smallest);
    return QRectF(x0, y0, x1 - x0, y1 - y0);
}

QString MarkGrip::cursorName() const
{
    const QString vertical = top ? QStringLiteral("top") : bottom ? QStringLiteral("bottom") : QString();
    const QString horizontal = left ? QStringLiteral("left") : right ? QStringLiteral("right") : QString();
    if (vertical.isEmpty() && horizontal.isEmpty())
        return QStringLiteral("move");
    if (vertical.isEmpty())
        return horizontal;
    if (horizontal.isEmpty())
        return vertical;
    return vertical + horizontal.left(1).toUpper() + horizontal.mid(1);
}
