#include "TextHits.h"

#include <QTextBoundaryFinder>

#include <cmath>
#include <limits>

namespace TextHits {
namespace {

double distance(const QRectF &r, QPointF p)
{
    const double dx = std::max({r.left() - p.x(), 0.0, p.x() - r.right()});
    const double dy = std::max({r.top() - p.y(), 0.0, p.y() - r.bottom()});
    return std::hypot(dx, dy);
}

// The line under the point, else the nearest one by distance; -1 without lines.
int nearestLine(const PdfPageText &text, const PdfPageGeometry &geometry, QPointF point)
{
    int best = -1;
    double bestDistance = std::numeric_limits<double>::max();
    const QList<PdfTextLine> &lines = text.lines();
    for (int i = 0; i < lines.size(); ++i) {
        const double d = distance(geometry.mapRect(lines[i].bounds, PdfSpace::user, PdfSpace::displayDown), point);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// The character of the line nearest to the point, and whether the point lies past its middle.
std::pair<int, bool> nearestCharacter(const PdfPageText &text, const PdfPageGeometry &geometry, const PdfTextLine &line,
                                      QPointF point)
{
    int best = -1;
    bool after = false;
    double bestDistance = std::numeric_limits<double>::max();
    for (int i = line.range.start; i < line.range.end(); ++i) {
        const QRectF r = text.characterBounds(i);
        if (r.isNull())
            continue;
        const QRectF shown = geometry.mapRect(r, PdfSpace::user, PdfSpace::displayDown);
        const double d = std::abs(point.x() - std::clamp(point.x(), shown.left(), shown.right()));
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
            after = point.x() > shown.center().x();
        }
    }
    return {best, after};
}

} // namespace

int caret(const PdfPageText &text, const PdfPageGeometry &geometry, QPointF point)
{
    const int l = nearestLine(text, geometry, point);
    if (l < 0)
        return 0;
    const PdfTextLine &line = text.lines()[l];
    const auto [index, after] = nearestCharacter(text, geometry, line, point);
    if (index < 0)
        return line.range.start;
    int end = index + 1;
    if (end < text.string().size() && text.string()[end].isLowSurrogate())
        ++end;
    return after ? end : index;
}

int character(const PdfPageText &text, const PdfPageGeometry &geometry, QPointF point)
{
    const int l = nearestLine(text, geometry, point);
    return l < 0 ? -1 : nearestCharacter(text, geometry, text.lines()[l], point).first;
}

bool onText(const PdfPageText &text, const PdfPageGeometry &geometry, QPointF point, double slack)
{
    for (const PdfTextLine &line : text.lines()) {
        const QRectF shown = geometry.mapRect(line.bounds, PdfSpace::user, PdfSpace::displayDown);
        if (shown.adjusted(-slack, -slack, slack, slack).contains(point))
            return true;
    }
    return false;
}

PdfTextRange word(const PdfPageText &text, int index)
{
    const QString &s = text.string();
    if (index < 0 || index >= s.size())
        return {std::clamp(index, 0, int(s.size())), 0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, s);
    finder.setPosition(index);
    int start = finder.isAtBoundary() ? index : int(finder.toPreviousBoundary());
    finder.setPosition(index);
    int end = int(finder.toNextBoundary());
    if (start < 0)
        start = 0;
    if (end < 0 || end <= index)
        end = index + 1;
    const PdfTextRange lineRange = text.lineRange(index);
    start = std::max(start, lineRange.start);
    end = std::min(end, std::max(lineRange.end(), index + 1));
    return {start, end - start};
}

PdfTextRange line(const PdfPageText &text, int index) { return text.lineRange(index); }

} // namespace TextHits
