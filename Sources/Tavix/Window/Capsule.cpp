#include "Capsule.h"

#include <QPainter>
#include <QPainterPath>

Capsule::Capsule(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void Capsule::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = std::min(area.width(), area.height()) / 2;
    QColor fill = palette().color(QPalette::Window);
    fill.setAlpha(230);
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlpha(40);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(area, radius, radius);
}
