#include "PdfGeometry.h"

#include <algorithm>

// Rectangles in user space are stored with y up: QRectF's top() is the lower edge (y0) and
// bottom() the upper edge (y1).

PdfPageGeometry::PdfPageGeometry(QRectF mediaBox, QRectF cropBox, int rotation)
    : m_media(mediaBox.normalized()), m_crop(cropBox.normalized()), m_rotation(normalizedRotation(rotation))
{
}

int PdfPageGeometry::normalizedRotation(int rotate)
{
    if (rotate < 0)
        rotate = 360 - ((-rotate) % 360);
    if (rotate >= 360)
        rotate %= 360;
    rotate = 90 * ((rotate + 45) / 90);
    return rotate >= 360 ? 0 : rotate;
}

QSizeF PdfPageGeometry::displaySize() const
{
    if (m_rotation == 90 || m_rotation == 270)
        return {m_crop.height(), m_crop.width()};
    return m_crop.size();
}

PdfMatrix PdfPageGeometry::userTo(PdfSpace space) const
{
    const double x0 = m_crop.left(), y0 = m_crop.top(), w = m_crop.width(), h = m_crop.height();
    const PdfMatrix toCropUp = PdfMatrix::translation(-x0, -y0);
    switch (space) {
    case PdfSpace::user:
        return {};
    case PdfSpace::crop:
        return toCropUp * PdfMatrix{1, 0, 0, -1, 0, h};
    case PdfSpace::displayUp:
    case PdfSpace::displayDown: {
        PdfMatrix turn;
        switch (m_rotation) {
        case 90: turn = {0, -1, 1, 0, 0, w}; break;   // (x, y) -> (y, w - x)
        case 180: turn = {-1, 0, 0, -1, w, h}; break; // (x, y) -> (w - x, h - y)
        case 270: turn = {0, 1, -1, 0, h, 0}; break;  // (x, y) -> (h - y, x)
        default: break;
        }
        const PdfMatrix up = toCropUp * turn;
        if (space == PdfSpace::displayUp)
            return up;
        return up * PdfMatrix{1, 0, 0, -1, 0, displaySize().height()};
    }
    }
    return {};
}

PdfMatrix PdfPageGeometry::transform(PdfSpace from, PdfSpace to) const
{
    return userTo(from).inverted() * userTo(to);
}

PdfMatrix PdfPageGeometry::drawingTransform(const QRectF &target) const
{
    const QSizeF shown = displaySize();
    if (shown.isEmpty())
        return {};
    const double scale = std::min({1.0, target.width() / shown.width(), target.height() / shown.height()});
    const QPointF centre = target.normalized().center();
    return userTo(PdfSpace::displayUp) * PdfMatrix::translation(-shown.width() / 2, -shown.height() / 2)
        * PdfMatrix::scaling(scale, scale) * PdfMatrix::translation(centre.x(), centre.y());
}
