#include "PdfMatrix.h"

#include <algorithm>

QRectF PdfMatrix::mapRect(const QRectF &r) const
{
    const QPointF corners[] = {map(r.topLeft()), map(r.topRight()), map(r.bottomLeft()), map(r.bottomRight())};
    double left = corners[0].x(), right = left, top = corners[0].y(), bottom = top;
    for (const QPointF &p : corners) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

PdfMatrix PdfMatrix::inverted() const
{
    // A map without turn or shear inverts exactly; the general case goes through the determinant.
    if (b == 0 && c == 0) {
        if (a == 0 || d == 0)
            return {};
        return {1 / a, 0, 0, 1 / d, -e / a, -f / d};
    }
    const double det = a * d - b * c;
    if (det == 0)
        return {};
    return {d / det, -b / det, -c / det, a / det, (c * f - d * e) / det, (b * e - a * f) / det};
}

PdfMatrix PdfMatrix::operator*(const PdfMatrix &m) const
{
    return {a * m.a + b * m.c,       a * m.b + b * m.d,       c * m.a + d * m.c,
            c * m.b + d * m.d,       e * m.a + f * m.c + m.e, e * m.b + f * m.d + m.f};
}
