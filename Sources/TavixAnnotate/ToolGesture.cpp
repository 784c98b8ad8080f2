/*
 * Turns one press and drag into the points of an annotation. A gesture comes from make, which
 * refuses kinds and boxes it cannot draw in; move then feeds it positions, preview shows them, and
 * result decides whether they amount to an annotation. Every stored point is clamped to the
 * normalised box, and the list holds at least the pressed point, so first() and last() need no
 * check.
 */
#include "ToolGesture.h"

#include <algorithm>
#include <cmath>

namespace {

// Ink positions closer than this to the last one add nothing to the stroke.
constexpr double inkStep = 0.5;
// Strokes and shapes shorter than this are slips of the hand, not annotations.
constexpr double shortest = 3;

double distance(QPointF a, QPointF b)
{
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

ToolGesture::ToolGesture(AnnotationKind kind, const QRectF &box, QPointF start)
    : m_kind(kind), m_box(box), m_points{clamp(start, box)}
{
}

std::optional<ToolGesture> ToolGesture::make(AnnotationKind kind, QPointF at, const QRectF &box)
{
    const QRectF r = box.normalized();
    if (isMarkup(kind) || r.width() == 0 || r.height() == 0)
        return std::nullopt;
    return ToolGesture(kind, r, at);
}

QPointF ToolGesture::clamp(QPointF point, const QRectF &rect)
{
    // Normalised again because callers may pass any rectangle here, not only the stored box.
    const QRectF r = rect.normalized();
    // In page space the rectangle's top() is its smaller y.
    return {std::min(std::max(point.x(), r.left()), r.right()), std::min(std::max(point.y(), r.top()), r.bottom())};
}

void ToolGesture::move(QPointF to)
{
    const QPointF p = clamp(to, m_box);
    switch (m_kind) {
    case AnnotationKind::note:
        return;
    case AnnotationKind::ink:
        // Measured from the last kept point, not the last reported one, so slow movement still
        // adds up. Positions 0.3 and then 0.6 away from that point drop the first and keep the
        // second.
        if (distance(m_points.last(), p) >= inkStep)
            m_points.append(p);
        return;
    default:
        // A shape needs only the pressed point and the latest one, so the list never grows past
        // two.
        m_points = {m_points.first(), p};
        return;
    }
}

QList<QPointF> ToolGesture::preview() const
{
    return m_kind == AnnotationKind::note ? QList<QPointF>{} : m_points;
}

ToolGesture::Result ToolGesture::result() const
{
    switch (m_kind) {
    case AnnotationKind::highlight:
    case AnnotationKind::underline:
    case AnnotationKind::strike:
        return None{};
    case AnnotationKind::note:
        return Note{m_points.first()};
    case AnnotationKind::ink: {
        // Ink is measured along its path, so a loop that ends where it began still counts. Shapes
        // are measured straight from end to end: a drag of 2 by 2 is about 2.83 long and gives
        // None.
        double length = 0;
        for (qsizetype i = 1; i < m_points.size(); ++i)
            length += distance(m_points[i - 1], m_points[i]);
        if (m_points.size() >= 2 && length >= shortest)
            return Ink{m_points};
        return None{};
    }
    case AnnotationKind::rectangle:
    case AnnotationKind::oval:
    case AnnotationKind::line:
    case AnnotationKind::arrow:
        if (distance(m_points.first(), m_points.last()) >= shortest)
            return Shape{m_kind, m_points.first(), m_points.last()};
        return None{};
    }
    return None{};
}
