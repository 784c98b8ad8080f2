#include "PreviewOverlay.h"

#include <QPainter>
#include <QPen>
#include <QWidget>

namespace {

constexpr double lineWidth = 1.5;
// 4 drawn, 3 apart, in points; Qt counts dash patterns in pen widths.
const QList<qreal> dashes = {4 / lineWidth, 3 / lineWidth};

} // namespace

PreviewOverlay::PreviewOverlay(QWidget *surface, std::optional<QColor> fill, bool dashed)
    : m_surface(surface), m_fill(std::move(fill)), m_dashed(dashed), m_stroke(Qt::red)
{
}

void PreviewOverlay::show(const QPainterPath &path, const QColor &stroke)
{
    m_path = path;
    m_stroke = stroke;
    m_surface->update();
}

void PreviewOverlay::clear() { show({}, Qt::red); }

void PreviewOverlay::paint(QPainter &painter) const
{
    if (m_path.isEmpty())
        return;
    QPen pen(m_stroke, lineWidth);
    // Flat ends, so that a dash is as long as the pattern says.
    pen.setCapStyle(Qt::FlatCap);
    if (m_dashed)
        pen.setDashPattern(dashes);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    painter.setBrush(m_fill ? QBrush(*m_fill) : Qt::NoBrush);
    painter.drawPath(m_path);
    painter.restore();
}
