#pragma once

#include <QPointF>
#include <QRectF>

// An affine map of the plane as PDF writes it, [a b c d e f]: (x, y) goes to
// (a x + c y + e, b x + d y + f). `A * B` applies A first, as PDF concatenates matrices.
struct PdfMatrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    static PdfMatrix translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static PdfMatrix scaling(double x, double y) { return {x, 0, 0, y, 0, 0}; }

    QPointF map(QPointF p) const { return {a * p.x() + c * p.y() + e, b * p.x() + d * p.y() + f}; }
    // The smallest upright rectangle holding the mapped corners of `r`.
    QRectF mapRect(const QRectF &r) const;
    // The inverse map; the identity when there is none (the map squashes the plane to a line).
    PdfMatrix inverted() const;
    PdfMatrix operator*(const PdfMatrix &then) const;

    friend bool operator==(const PdfMatrix &, const PdfMatrix &) = default;
};
