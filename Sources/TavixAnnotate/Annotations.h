#pragma once

#include <TavixAnnotate/AnnotationKind.h>

#include <Pdf/PdfAnnotation.h>

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>

#include <array>
#include <optional>

class Clock;
class PdfDocument;

// The factory of annotation objects. Each creator makes one new annotation object in `document`
// that belongs to no page, with exactly the entries the tool's gesture calls for, stamped with a
// fresh /NM, the author as /T and the clock's time as /M. All geometry is in page space (PDF user
// space, y up): quadrilateral, line and ink points too. GUI thread.
namespace Annotations {

// The subtypes, without the slash, that take replies and are listed as comments.
const QSet<QByteArray> &replyableSubtypes();

// A text markup over `lines`; `kind` must be a markup kind.
PdfAnnotationObject markup(const PdfDocument &document, AnnotationKind kind, const QList<QRectF> &lines,
                           const QColor &color, const QString &author, const std::optional<QString> &contents,
                           int orientation, const Clock &clock);
// The four points of one line's quadrilateral: the start and end of the text's top edge, then of
// its bottom edge, in reading direction for text running at `orientation` degrees.
std::array<QPointF, 4> quad(const QRectF &line, int orientation);
// A note icon whose top left corner is `at`.
PdfAnnotationObject note(const PdfDocument &document, QPointF at, const QString &text, const QColor &color,
                         const QString &author, const Clock &clock);
// A rectangle, oval, line or arrow dragged from `from` to `to`.
PdfAnnotationObject shape(const PdfDocument &document, AnnotationKind kind, QPointF from, QPointF to,
                          const QColor &color, double width, const QString &author, const Clock &clock);
// A freehand drawing, one path per stroke.
PdfAnnotationObject ink(const PdfDocument &document, const QList<QList<QPointF>> &strokes, const QColor &color,
                        double width, const QString &author, const Clock &clock);
// A reply note in the top left corner of `parent`; the link to the parent is made elsewhere.
PdfAnnotationObject reply(const PdfDocument &document, const PdfAnnotationObject &parent, const QString &text,
                          const QString &author, const Clock &clock);

// Writes /NM (a new name), /T and /M.
void stamp(PdfAnnotationObject &annotation, const QString &author, const QDateTime &date);
// The XHTML rich text (/RC) of a comment's plain text.
QString richText(const QString &text);
bool canReply(const PdfAnnotation &annotation);
// A fresh UUID in lower case with hyphens, 36 characters.
QString newName();

} // namespace Annotations
