/*
 * Turns gestures into annotation objects along one path: make() creates the object with its
 * subtype and rectangle, the creator adds its own geometry and text, and finish() writes colour
 * and border width and stamps it. Page space has y pointing up, so QRectF::top() is the least y
 * and bottom() the upper edge as seen on the page. Nothing is remembered between calls except a
 * constant set of subtypes. Putting the result on a page, and linking a reply to its parent, is
 * left to the caller.
 */
#include "Annotations.h"

#include <Foundation/Clock.h>
#include <Pdf/PdfDocument.h>

#include <QUuid>

#include <cassert>

namespace Annotations {
namespace {

constexpr double iconSize = 20;

PdfAnnotationObject make(const PdfDocument &document, const QByteArray &subtype, const QRectF &bounds)
{
    PdfAnnotationObject annotation = PdfAnnotationObject::create(document, subtype);
    annotation.setRect(bounds);
    return annotation;
}

// The last step of each creator. An absent colour or width leaves that entry unwritten, as for a
// reply, which passes neither. The colour's alpha is dropped, since only red, green and blue are
// passed on, each from 0 to 1.
void finish(PdfAnnotationObject &annotation, const std::optional<QColor> &color, std::optional<double> width,
            const QString &author, const Clock &clock)
{
    if (color) {
        const QColor rgb = color->toRgb();
        annotation.setColor(PdfColor{rgb.redF(), rgb.greenF(), rgb.blueF()});
    }
    if (width)
        annotation.setBorderWidth(*width);
    stamp(annotation, author, clock.wallTime());
}

} // namespace

const QSet<QByteArray> &replyableSubtypes()
{
    // Matching is exact and case-sensitive; canReply() tests against this same set, so a subtype
    // added here takes replies at once.
    static const QSet<QByteArray> subtypes = {"Highlight", "Underline", "StrikeOut", "Squiggly", "Text",
                                              "FreeText",  "Ink",       "Square",    "Circle",   "Line",
                                              "Polygon",   "PolyLine",  "Stamp",     "Caret"};
    return subtypes;
}

std::array<QPointF, 4> quad(const QRectF &r, int orientation)
{
    const double minX = r.left(), maxX = r.right(), minY = r.top(), maxY = r.bottom();
    // The remainder keeps the sign of the orientation, so -90 stays -90 and becomes 270 below,
    // while 450 becomes 90.
    int degrees = orientation % 360;
    if (degrees < 0)
        degrees += 360;
    // At 90 the text runs up the page, so its top edge is the left side of the rectangle, from
    // minY to maxY. An angle that is no multiple of 90 is treated as upright text.
    switch (degrees) {
    case 90: return {QPointF(minX, minY), QPointF(minX, maxY), QPointF(maxX, minY), QPointF(maxX, maxY)};
    case 180: return {QPointF(maxX, minY), QPointF(minX, minY), QPointF(maxX, maxY), QPointF(minX, maxY)};
    case 270: return {QPointF(maxX, maxY), QPointF(maxX, minY), QPointF(minX, maxY), QPointF(minX, minY)};
    default: return {QPointF(minX, maxY), QPointF(maxX, maxY), QPointF(minX, minY), QPointF(maxX, minY)};
    }
}

PdfAnnotationObject markup(const PdfDocument &document, AnnotationKind kind, const QList<QRectF> &lines,
                           const QColor &color, const QString &author, const std::optional<QString> &contents,
                           int orientation, const Clock &clock)
{
    // Checked in debug builds only; the caller must pass a markup kind.
    assert(isMarkup(kind));
    QRectF bounds;
    QList<QPointF> points;
    for (const QRectF &line : lines) {
        // Uniting with the initial null rectangle yields the line itself, so the origin is not
        // drawn into the bounds. Each line adds four points, so three lines give twelve.
        bounds = bounds.united(line);
        for (const QPointF &p : quad(line, orientation))
            points.append(p);
    }
    PdfAnnotationObject annotation = make(document, pdfSubtype(kind), bounds);
    annotation.setQuadPoints(points);
    if (contents)
        annotation.setContents(*contents);
    finish(annotation, color, std::nullopt, author, clock);
    return annotation;
}

PdfAnnotationObject note(const PdfDocument &document, QPointF at, const QString &text, const QColor &color,
                         const QString &author, const Clock &clock)
{
    // The rectangle hangs down from the point: at (100, 700) it covers y from 680 to 700.
    PdfAnnotationObject annotation =
        make(document, "Text", QRectF(at.x(), at.y() - iconSize, iconSize, iconSize));
    annotation.setIconName("Comment");
    annotation.setContents(text);
    finish(annotation, color, std::nullopt, author, clock);
    return annotation;
}

PdfAnnotationObject shape(const PdfDocument &document, AnnotationKind kind, QPointF from, QPointF to,
                          const QColor &color, double width, const QString &author, const Clock &clock)
{
    assert(kind == AnnotationKind::rectangle || kind == AnnotationKind::oval || kind == AnnotationKind::line
           || kind == AnnotationKind::arrow);
    // A drag may go in any direction, so the corners are put in order before growing; a width of 2
    // adds 4 units on each side. This leaves room for the half of the stroke that lies outside the
    // geometry.
    const QRectF spanned = QRectF(from, to).normalized();
    const double grow = 2 * width;
    PdfAnnotationObject annotation =
        make(document, pdfSubtype(kind), spanned.adjusted(-grow, -grow, grow, grow));
    if (kind == AnnotationKind::line || kind == AnnotationKind::arrow) {
        // Uses the points as dragged, not the normalized rectangle, because the direction decides
        // which end gets the arrowhead: the second one, at the end of the drag.
        annotation.setLine(QLineF(from, to));
        annotation.setLineEndings("None", kind == AnnotationKind::arrow ? "OpenArrow" : "None");
    }
    finish(annotation, color, width, author, clock);
    return annotation;
}

PdfAnnotationObject ink(const PdfDocument &document, const QList<QList<QPointF>> &strokes, const QColor &color,
                        double width, const QString &author, const Clock &clock)
{
    // The smallest rectangle holding every point.
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    QList<QList<QPointF>> paths;
    for (const QList<QPointF> &stroke : strokes) {
        for (const QPointF &p : stroke) {
            // True just for the first point of the first stroke that has points, because paths is
            // appended to only after a stroke's points are done. That point replaces the zeros;
            // otherwise the bounds would always reach to the origin.
            const bool first = paths.isEmpty() && &p == &stroke.front();
            minX = first ? p.x() : std::min(minX, p.x());
            maxX = first ? p.x() : std::max(maxX, p.x());
            minY = first ? p.y() : std::min(minY, p.y());
            maxY = first ? p.y() : std::max(maxY, p.y());
        }
        // Strokes without points are left out, which also keeps paths empty until a real point has
        // set the bounds.
        if (!stroke.isEmpty())
            paths.append(stroke);
    }
    const QRectF bounds(QPointF(minX, minY), QPointF(maxX, maxY));
    PdfAnnotationObject annotation = make(document, "Ink", bounds.adjusted(-width, -width, width, width));
    annotation.setInkList(paths);
    finish(annotation, color, width, author, clock);
    return annotation;
}

PdfAnnotationObject reply(const PdfDocument &document, const PdfAnnotationObject &parent, const QString &text,
                          const QString &author, const Clock &clock)
{
    // bottom() is the greatest y, so the icon's upper left corner meets the parent's.
    const QRectF p = parent.read().rect;
    PdfAnnotationObject annotation =
        make(document, "Text", QRectF(p.left(), p.bottom() - iconSize, iconSize, iconSize));
    annotation.setContents(text);
    annotation.setIconName("Comment");
    annotation.setReplyType("R");
    annotation.setFlags(PdfAnnotation::print | PdfAnnotation::noZoom | PdfAnnotation::noRotate);
    finish(annotation, std::nullopt, std::nullopt, author, clock);
    return annotation;
}

void stamp(PdfAnnotationObject &annotation, const QString &author, const QDateTime &date)
{
    // Replaces an existing name too, so stamping an annotation again gives it a new identity.
    annotation.setName(newName());
    annotation.setAuthor(author);
    annotation.setModificationDate(date);
}

QString richText(const QString &text)
{
    QString body;
    // Windows line ends become single ones first, so no carriage return is left at the end of a
    // paragraph. Empty lines stay as empty paragraphs, and empty text gives one.
    const QStringList lines = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(u'\n');
    for (QString line : lines) {
        // The ampersand must go first, or those brought in by the other two replacements would be
        // escaped again.
        line.replace(u'&', QLatin1String("&amp;")).replace(u'<', QLatin1String("&lt;")).replace(u'>', QLatin1String("&gt;"));
        body += QLatin1String("<p>") + line + QLatin1String("</p>");
    }
    return QLatin1String("<?xml version=\"1.0\"?><body xmlns=\"http://www.w3.org/1999/xhtml\">") + body
        + QLatin1String("</body>");
}

bool canReply(const PdfAnnotation &annotation) { return replyableSubtypes().contains(annotation.subtype); }

QString newName() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); }

} // namespace Annotations
