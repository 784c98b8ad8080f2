#include "PdfAnnotationAppearance.h"

#include <charconv>
#include <cmath>

namespace PdfEngine {
namespace {

// Numbers in content streams: C locale, at most three decimals.
QByteArray num(double v)
{
    if (std::abs(v) < 0.0005)
        v = 0;
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
    QByteArray s(buf, int(r.ptr - buf));
    while (s.endsWith('0'))
        s.chop(1);
    if (s.endsWith('.'))
        s.chop(1);
    return s;
}

QByteArray point(QPointF p) { return num(p.x()) + ' ' + num(p.y()); }

QByteArray rgb(const PdfColor &c) { return num(c.red) + ' ' + num(c.green) + ' ' + num(c.blue); }

double length(QPointF v) { return std::hypot(v.x(), v.y()); }

// The colour a note without /C is drawn in.
constexpr PdfColor noteYellow{1.0, 0.85, 0.2};

// Text markup: one quadrilateral per line, points 1–2 along the text's top edge and 3–4 along
// its bottom edge, whatever way the text runs.
QByteArray markup(const PdfAnnotation &a)
{
    const PdfColor colour = a.color.value_or(noteYellow);
    QByteArray out;
    const bool highlight = a.subtype == "Highlight";
    out += highlight ? "/Multiply gs " + rgb(colour) + " rg\n" : rgb(colour) + " RG 0 J\n";
    for (qsizetype i = 0; i + 3 < a.quadPoints.size(); i += 4) {
        const QPointF p1 = a.quadPoints[i], p2 = a.quadPoints[i + 1], p3 = a.quadPoints[i + 2], p4 = a.quadPoints[i + 3];
        if (highlight) {
            out += point(p1) + " m " + point(p2) + " l " + point(p4) + " l " + point(p3) + " l h f\n";
            continue;
        }
        const QPointF up = p1 - p3; // across the line, bottom to top
        const double width = std::max(0.5, length(up) / 14);
        const double at = a.subtype == "StrikeOut" ? 0.5 : 0.08;
        out += num(width) + " w " + point(p3 + up * at) + " m " + point(p4 + (p2 - p4) * at) + " l S\n";
    }
    return out;
}

// A speech bubble filling the note's 20 × 20 icon.
QByteArray note(const PdfAnnotation &a)
{
    const QRectF r = a.rect;
    auto at = [&](double x, double y) { return point(QPointF(r.left() + x * r.width() / 20, r.top() + y * r.height() / 20)); };
    QByteArray out = rgb(a.color.value_or(noteYellow)) + " rg 0.25 0.25 0.25 RG 0.8 w 1 j\n";
    out += at(2, 18) + " m " + at(18, 18) + " l " + at(18, 6) + " l " + at(9, 6) + " l " + at(4, 2) + " l " + at(5, 6)
        + " l " + at(2, 6) + " l h B\n";
    for (int y : {15, 12, 9})
        out += at(5, y) + " m " + at(15, y) + " l S\n";
    return out;
}

QByteArray stroke(const PdfAnnotation &a)
{
    return rgb(a.color.value_or(PdfColor{})) + " RG " + num(a.borderWidth) + " w 1 J 1 j\n";
}

QByteArray ink(const PdfAnnotation &a)
{
    QByteArray out = stroke(a);
    for (const QList<QPointF> &path : a.inkList) {
        for (qsizetype i = 0; i < path.size(); ++i)
            out += point(path[i]) + (i == 0 ? " m " : " l ");
        if (!path.isEmpty())
            out += "S\n";
    }
    return out;
}

// Squares and circles draw their border inside the rectangle.
QRectF inner(const PdfAnnotation &a)
{
    const double h = a.borderWidth / 2;
    return a.rect.adjusted(h, h, -h, -h);
}

QByteArray square(const PdfAnnotation &a)
{
    const QRectF r = inner(a);
    return stroke(a) + num(r.x()) + ' ' + num(r.y()) + ' ' + num(r.width()) + ' ' + num(r.height()) + " re S\n";
}

QByteArray circle(const PdfAnnotation &a)
{
    const QRectF r = inner(a);
    const double k = 0.5523, rx = r.width() / 2, ry = r.height() / 2;
    const QPointF c = r.center();
    auto p = [&](double x, double y) { return point(c + QPointF(x, y)); };
    QByteArray out = stroke(a) + p(rx, 0) + " m ";
    out += p(rx, k * ry) + ' ' + p(k * rx, ry) + ' ' + p(0, ry) + " c ";
    out += p(-k * rx, ry) + ' ' + p(-rx, k * ry) + ' ' + p(-rx, 0) + " c ";
    out += p(-rx, -k * ry) + ' ' + p(-k * rx, -ry) + ' ' + p(0, -ry) + " c ";
    out += p(k * rx, -ry) + ' ' + p(rx, -k * ry) + ' ' + p(rx, 0) + " c S\n";
    return out;
}

// An open arrow head whose tip is `tip`, pointing away from `from`.
QByteArray arrowHead(QPointF from, QPointF tip, double width)
{
    const QPointF d = tip - from;
    const double len = length(d);
    if (len <= 0)
        return {};
    const QPointF u = d / len, n(-u.y(), u.x());
    const double size = 3 * width;
    // Wings at 30° either side of the line.
    const QPointF back = tip - u * (size * 0.866);
    return point(back + n * (size / 2)) + " m " + point(tip) + " l " + point(back - n * (size / 2)) + " l S\n";
}

QByteArray line(const PdfAnnotation &a)
{
    if (!a.line)
        return {};
    const QPointF p1 = a.line->p1(), p2 = a.line->p2();
    QByteArray out = stroke(a) + point(p1) + " m " + point(p2) + " l S\n";
    if (a.lineEndings.size() == 2 && a.lineEndings[1] == "OpenArrow")
        out += arrowHead(p1, p2, a.borderWidth);
    if (!a.lineEndings.isEmpty() && a.lineEndings[0] == "OpenArrow")
        out += arrowHead(p2, p1, a.borderWidth);
    return out;
}

} // namespace

std::optional<QByteArray> appearanceContent(const PdfAnnotation &a)
{
    const QByteArray &s = a.subtype;
    if (s == "Highlight" || s == "Underline" || s == "StrikeOut")
        return markup(a);
    if (s == "Text")
        return note(a);
    if (s == "Ink")
        return ink(a);
    if (s == "Square")
        return square(a);
    if (s == "Circle")
        return circle(a);
    if (s == "Line")
        return line(a);
    return std::nullopt;
}

bool appearanceMultiplies(const PdfAnnotation &a) { return a.subtype == "Highlight"; }

} // namespace PdfEngine
