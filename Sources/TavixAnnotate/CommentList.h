#pragma once

#include <TavixAnnotate/AnnotationKind.h>

#include <Pdf/PdfAnnotation.h>

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class AnnotationEditor;
class PdfPageText;

// One listed comment: a thread root or a reply, copied from its annotation when the list was built.
struct CommentRow {
    int id = 0; // the annotation's object number
    PdfAnnotationObject annotation;
    PdfAnnotationObject root; // the thread's top-level comment; the annotation itself for a root
    int depth = 0;            // 0 for a root, 1 for its replies and so on
    int pageIndex = 0;        // the root's page
    QString type;             // the subtype without the slash
    QString author;
    std::optional<QDateTime> date;
    QString text; // contents trimmed at both ends
    std::optional<QString> quote; // the page text under a root text markup

    bool isReply() const { return depth > 0; }
    // The first kind whose subtype is the row's type: every Line is `line`, never `arrow`.
    std::optional<AnnotationKind> kind() const;
};

// One page of the list.
struct CommentSection {
    int pageIndex = 0;
    QString label; // "Page 4", or "Page iv (4)" when the page's label differs from its number
    QList<CommentRow> rows;
};

// The comments of one open PDF, page by page, each root followed by its replies depth first.
// Rebuilt from the document on every call. GUI thread.
namespace CommentList {

// Replies deeper than this are not listed.
inline constexpr int maxDepth = 63;

// The sections of the pages with listed threads, ascending. A filter (trimmed) keeps the threads
// in which some row's text, author or quote contains it, ignoring case and diacritics.
QList<CommentSection> sections(const AnnotationEditor &editor, const QString &filter);
// The number of root comments; replies are not counted.
int threadCount(const AnnotationEditor &editor);
// The subtypes whose roots carry a quote.
const QSet<QString> &overText();

// The page text under a markup: every character whose centre lies inside one of its
// quadrilaterals (or its /Rect without any) shrunk by a fifth of its height at top and bottom, in
// text order; a gap in the text and every run of white space become one space. None when empty.
std::optional<QString> quote(const PdfAnnotation &annotation, const PdfPageText &text);
// The section heading of page `index` with the viewer's label `label`.
QString label(const QString &label, int index);

} // namespace CommentList
