/*
 * Builds the comment list page by page: the editor says which annotations are roots, the reply
 * links of AnnotationThreads give the rows below each, and a filter keeps or drops whole threads.
 * Each page's annotations are read once into an index by object number and by parent, from which
 * threads are laid out depth first. The quoted text of a markup is recovered from the characters
 * under its marked areas. Nothing is cached, so each call reflects the document as it stands.
 */
#include "CommentList.h"

#include "AnnotationEditor.h"
#include "AnnotationThreads.h"
#include "Folding.h"

#include <Foundation/Text.h>
#include <Pdf/PdfDocument.h>

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// One page's annotations, read once per call, and its replies indexed by parent.
struct PageComments {
    QList<PdfAnnotation> all;
    std::unordered_map<int, PdfAnnotation> byNumber;
    std::unordered_map<int, std::vector<int>> children;
};

PageComments readPage(const PdfDocument &document, const PdfPage &page, const AnnotationThreads &threads)
{
    PageComments out;
    out.all = page.annotations();
    for (const PdfAnnotation &a : out.all) {
        // Annotations without a positive object number cannot be looked up by number. A number
        // seen before is skipped too, or a reply listed twice on the page would appear twice below
        // its parent.
        if (a.objectNumber <= 0 || !out.byNumber.emplace(a.objectNumber, a).second)
            continue;
        if (const auto parent = threads.parent(PdfAnnotationObject(document, a.objectNumber)))
            out.children[parent->objectNumber()].push_back(a.objectNumber);
    }
    return out;
}

CommentRow makeRow(const PdfDocument &document, const PdfAnnotation &a, const PdfAnnotationObject &root, int depth,
                   int pageIndex)
{
    return CommentRow{a.objectNumber,
                      PdfAnnotationObject(document, a.objectNumber),
                      root,
                      depth,
                      pageIndex,
                      QString::fromLatin1(a.subtype),
                      a.author,
                      a.modificationDate,
                      a.contents.trimmed(),
                      std::nullopt};
}

void appendReplies(const PdfDocument &document, int parent, const PdfAnnotationObject &root, int depth, int pageIndex,
                   const PageComments &page, QList<CommentRow> &into)
{
    // Replies deeper than maxDepth are not listed. This limit also ends the recursion where reply
    // links form a cycle.
    if (depth > CommentList::maxDepth)
        return;
    const auto children = page.children.find(parent);
    if (children == page.children.end())
        return;
    for (int number : children->second) {
        // The lookup cannot fail: readPage() enters a number in byNumber before it adds it to
        // children.
        into.append(makeRow(document, page.byNumber.at(number), root, depth, pageIndex));
        appendReplies(document, number, root, depth + 1, pageIndex, page, into);
    }
}

// One matching row, root or reply, keeps the whole thread, so a hit in a reply is still shown in
// its context. The needle must already be folded, as the row texts are folded here.
bool matches(const QList<CommentRow> &thread, const QString &foldedNeedle)
{
    for (const CommentRow &row : thread)
        if (foldCaseAndMarks(row.text).contains(foldedNeedle) || foldCaseAndMarks(row.author).contains(foldedNeedle)
            || (row.quote && foldCaseAndMarks(*row.quote).contains(foldedNeedle)))
            return true;
    return false;
}

// Looks only at the page dictionary, so sections() can pass over pages without annotations before
// it opens them or reads their text.
bool hasAnnotations(const PdfDocument &document, int page)
{
    return document.pageDictionary(page).value("Annots").count() > 0;
}

QList<QRectF> markedRects(const PdfAnnotation &annotation)
{
    QList<QRectF> out;
    const QList<QPointF> &points = annotation.quadPoints;
    // Takes the points in groups of four and uses their extremes, so their order within a group
    // does not matter. An incomplete last group is ignored: ten points give two rectangles.
    for (qsizetype i = 0; i + 4 <= points.size(); i += 4) {
        double minX = points[i].x(), maxX = minX, minY = points[i].y(), maxY = minY;
        for (qsizetype k = i + 1; k < i + 4; ++k) {
            minX = std::min(minX, points[k].x());
            maxX = std::max(maxX, points[k].x());
            minY = std::min(minY, points[k].y());
            maxY = std::max(maxY, points[k].y());
        }
        out.append(QRectF(QPointF(minX, minY), QPointF(maxX, maxY)));
    }
    // Without a full quadrilateral the annotation's own rectangle stands in, so the result is
    // never empty.
    if (out.isEmpty())
        out.append(annotation.rect);
    return out;
}

// The characters of `text` whose centre lies in `area`, in text order; a skipped stretch of text
// between two of them becomes a space.
QString charactersIn(const QRectF &area, const PdfPageText &text)
{
    QString out;
    int previous = -2;
    for (const PdfTextLine &line : text.lines()) {
        // Passes over lines that do not touch the area, which spares the test of each of their
        // characters.
        if (line.bounds.bottom() < area.top() || line.bounds.top() > area.bottom()
            || line.bounds.right() < area.left() || line.bounds.left() > area.right())
            continue;
        for (int i = line.range.start; i < line.range.end(); ++i) {
            const QRectF bounds = text.characterBounds(i);
            if (bounds.isNull() || !area.contains(bounds.center()))
                continue;
            // No space is put before the first character, as previous is still negative then.
            // Taking characters 3, 4 and 8 gives a space between the last two only.
            if (previous >= 0 && i != previous + 1)
                out.append(u' ');
            out.append(text.string()[i]);
            previous = i;
        }
    }
    return out;
}

} // namespace

std::optional<AnnotationKind> CommentRow::kind() const
{
    // Where kinds share a subtype, the first one in the list is returned; a type that matches no
    // kind gives none.
    for (AnnotationKind k : allAnnotationKinds())
        if (type == QLatin1String(pdfSubtype(k)))
            return k;
    return std::nullopt;
}

namespace CommentList {

const QSet<QString> &overText()
{
    static const QSet<QString> types = {QStringLiteral("Highlight"), QStringLiteral("Underline"),
                                        QStringLiteral("StrikeOut"), QStringLiteral("Squiggly")};
    return types;
}

// Counts root comments without building rows, so neither a filter nor the replies affect it.
int threadCount(const AnnotationEditor &editor) { return int(editor.comments().size()); }

QList<CommentSection> sections(const AnnotationEditor &editor, const QString &filter)
{
    const PdfDocument &document = editor.document();
    const AnnotationThreads &threads = editor.threads();
    std::unordered_set<int> roots;
    for (const PdfAnnotationObject &root : editor.comments())
        roots.insert(root.objectNumber());
    const QString needle = foldCaseAndMarks(filter.trimmed());
    const QStringList labels = document.pageLabels();
    QList<CommentSection> out;
    for (int i = 0, n = document.pageCount(); i < n; ++i) {
        if (!hasAnnotations(document, i))
            continue;
        const PdfPage page = document.page(i);
        const PageComments comments = readPage(document, page, threads);
        QList<CommentRow> rows;
        std::unordered_set<int> listed;
        for (const PdfAnnotation &a : comments.all) {
            // The page's full list may name an object twice, so each root is listed only the first
            // time.
            if (!roots.count(a.objectNumber) || !listed.insert(a.objectNumber).second)
                continue;
            const PdfAnnotationObject root(document, a.objectNumber);
            QList<CommentRow> thread{makeRow(document, a, root, 0, i)};
            // Must come before the filter is applied, because matches() also searches the quote.
            // Replies have no quote.
            if (overText().contains(thread.front().type))
                thread.front().quote = quote(a, page.text());
            appendReplies(document, a.objectNumber, root, 1, i, comments, thread);
            if (needle.isEmpty() || matches(thread, needle))
                rows.append(thread);
        }
        if (!rows.isEmpty())
            out.append(CommentSection{i, label(labels.value(i), i), rows});
    }
    return out;
}

std::optional<QString> quote(const PdfAnnotation &annotation, const PdfPageText &text)
{
    QStringList pieces;
    for (QRectF area : markedRects(annotation)) {
        // Cuts a fifth off the top and the bottom, so a height of 10 leaves the middle 6.
        // Characters of neighbouring lines whose centres lie just inside the marked edge are thus
        // not quoted.
        const double shrink = 0.2 * area.height();
        area.adjust(0, shrink, 0, -shrink);
        if (const QString found = charactersIn(area, text); !found.isEmpty())
            pieces.append(found);
    }
    // Areas are joined by a space, then runs of white space shrink to one, so a quote over several
    // lines reads as one.
    const QString joined = Text::splitWhiteSpace(pieces.join(u' ')).join(u' ');
    return joined.isEmpty() ? std::nullopt : std::optional<QString>(joined);
}

// The label is shown only when it differs from the position: index 4 with label "v" gives "Page v
// (5)", with label "5" or none "Page 5".
QString label(const QString &label, int index)
{
    const QString number = QString::number(index + 1);
    if (!label.isEmpty() && label != number)
        return QStringLiteral("Page %1 (%2)").arg(label, number);
    return QStringLiteral("Page ") + number;
}

} // namespace CommentList
