#pragma once

#include "PdfMatrix.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

// The coordinate spaces of one page, all in points:
// - user:        PDF user space: unrotated, y up (annotation rectangles, content streams,
//                character bounds and selections of this layer);
// - crop:        the unrotated crop box, origin at its top left, y down (the analyser's `Box`);
// - displayUp:   the crop box as shown, the page's rotation applied, origin bottom left, y up;
// - displayDown: the crop box as shown, origin top left, y down (rendering and the page view).
enum class PdfSpace { user, crop, displayUp, displayDown };

class PdfPageGeometry {
public:
    PdfPageGeometry() = default;
    // `cropBox` is already clipped to `mediaBox`; `rotation` is 0, 90, 180 or 270 (clockwise).
    PdfPageGeometry(QRectF mediaBox, QRectF cropBox, int rotation);

    QRectF mediaBox() const { return m_media; }
    QRectF cropBox() const { return m_crop; }
    int rotation() const { return m_rotation; }
    // The crop box's size as shown: width and height swapped for a quarter turn.
    QSizeF displaySize() const;

    PdfMatrix transform(PdfSpace from, PdfSpace to) const;
    QPointF map(QPointF point, PdfSpace from, PdfSpace to) const { return transform(from, to).map(point); }
    QRectF mapRect(const QRectF &rect, PdfSpace from, PdfSpace to) const { return transform(from, to).mapRect(rect); }

    // The page's drawing transform for its crop box into `target` (a y-up rectangle): from user
    // space, rotation applied, scaled down (never up) to fit with the aspect kept, and centred.
    PdfMatrix drawingTransform(const QRectF &target) const;

    // Turns a /Rotate value into 0, 90, 180 or 270 as viewers do (nearest quarter turn).
    static int normalizedRotation(int rotate);

private:
    PdfMatrix userTo(PdfSpace space) const;

    QRectF m_media;
    QRectF m_crop;
    int m_rotation = 0;
};
