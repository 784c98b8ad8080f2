// The document's redaction marks: merged into the page view, made from the selection, a page or an
// area, removed one by one or all at once.

#include "Annotate/AnnotatingPDFView.h"
#include "Document/DocumentModel.h"
#include "Document/TavixDocument.h"

#include <App/MenuItem.h>
#include <Pdf/PdfFailure.h>

#include <QAction>
#include <QHash>

namespace {

// Below this an area is no mark (each way, in points).
constexpr double smallestArea = 3;

using Command = void (TavixDocument::*)();
const QHash<QByteArray, Command> &redactCommands()
{
    static const QHash<QByteArray, Command> all = {
        {"markSelectionForRedaction:", &TavixDocument::markSelectionForRedaction},
        {"markPageForRedaction:", &TavixDocument::markPageForRedaction},
        {"markAreaForRedaction:", &TavixDocument::markAreaForRedaction},
        {"clearRedactionMarks:", &TavixDocument::clearRedactionMarks},
        {"markEveryOccurrence:", &TavixDocument::markEveryOccurrence},
        {"saveRedactedCopy:", &TavixDocument::saveRedactedCopy},
    };
    return all;
}

} // namespace

int TavixDocument::addRedactions(const QMap<int, QList<QRectF>> &rects, bool area)
{
    if (!model)
        return 0;
    AnnotatingPDFView *view = model->pdfView();
    AnnotatingPDFView::RedactMarks marks = view->redactMarks();
    int added = 0;
    for (auto it = rects.cbegin(); it != rects.cend(); ++it) {
        for (const QRectF &rect : it.value()) {
            // Inside a mark already there, also one added just now: nothing new.
            const QList<AnnotatingPDFView::RedactMark> page = marks.value(it.key());
            if (std::any_of(page.cbegin(), page.cend(), [&](const auto &mark) { return mark.rect.contains(rect); }))
                continue;
            marks[it.key()].append({rect, area});
            ++added;
        }
    }
    view->setRedactMarks(marks);
    return added;
}

int TavixDocument::markSelection()
{
    if (!model)
        return 0;
    AnnotatingPDFView *view = model->pdfView();
    const PdfViewSelection selection = view->currentSelection();
    if (selection.isEmpty())
        return 0;
    QMap<int, QList<QRectF>> rects;
    try {
        for (const PdfViewSelection::Line &line : selection.lines(model->pdf)) {
            const QRectF grown = line.bounds.adjusted(-1, -1, 1, 1);
            if (line.page >= 0 && line.page < model->pdf.pageCount() && grown.width() > 2 && grown.height() > 2)
                rects[line.page].append(grown);
        }
    } catch (const PdfFailure &) {
        return 0;
    }
    const int added = addRedactions(rects, false);
    if (added > 0)
        view->clearSelection();
    return added;
}

int TavixDocument::markWholePage()
{
    if (!model)
        return 0;
    const int page = std::max(0, model->pdfView()->currentPage());
    try {
        return addRedactions({{page, {model->pdf.page(page).cropBox()}}}, false);
    } catch (const PdfFailure &) {
        return 0;
    }
}

int TavixDocument::markArea(const QRectF &rect, int page)
{
    if (!model || page < 0 || page >= model->pdf.pageCount())
        return 0;
    QRectF clipped;
    try {
        clipped = rect.normalized() & model->pdf.page(page).cropBox();
    } catch (const PdfFailure &) {
        return 0;
    }
    if (clipped.isEmpty() || clipped.width() < smallestArea || clipped.height() < smallestArea)
        return 0;
    return addRedactions({{page, {clipped}}}, true);
}

bool TavixDocument::removeMark(int page, int index)
{
    if (!model)
        return false;
    AnnotatingPDFView::RedactMarks marks = model->pdfView()->redactMarks();
    if (!marks.contains(page) || index < 0 || index >= marks[page].size())
        return false;
    marks[page].removeAt(index);
    if (marks[page].isEmpty())
        marks.remove(page);
    model->pdfView()->setRedactMarks(marks);
    return true;
}

void TavixDocument::clearRedactions()
{
    if (model)
        model->pdfView()->setRedactMarks({});
}

int TavixDocument::redactionCount() const
{
    if (!model)
        return 0;
    int count = 0;
    for (const QList<QRectF> &rects : model->pdfView()->redactions())
        count += int(rects.size());
    return count;
}

// The menu's marking commands.

void TavixDocument::markSelectionForRedaction()
{
    if (markSelection() == 0)
        inform(QStringLiteral("Nothing was marked."), QStringLiteral("Select some text first, or use Mark Whole Page."));
}

void TavixDocument::markPageForRedaction() { markWholePage(); }

void TavixDocument::markAreaForRedaction()
{
    if (model)
        model->pdfView()->setMarkingArea(!model->pdfView()->markingArea());
}

void TavixDocument::clearRedactionMarks() { clearRedactions(); }

bool TavixDocument::answersRedaction(const QByteArray &action) { return redactCommands().contains(action); }

void TavixDocument::performRedaction(const QByteArray &action) { (this->*redactCommands().value(action))(); }

bool TavixDocument::validateRedaction(QAction *item)
{
    if (!model)
        return Document::validate(item);
    const QByteArray action = MenuItem::action(item);
    const bool pageMode = model->mode() == ViewMode::page;
    AnnotatingPDFView *view = model->pdfView();
    if (action == "markSelectionForRedaction:")
        return pageMode && !view->text(view->currentSelection()).isEmpty();
    if (action == "markAreaForRedaction:") {
        item->setCheckable(true);
        item->setChecked(view->markingArea());
        return pageMode;
    }
    if (action == "clearRedactionMarks:")
        return redactionCount() > 0;
    if (action == "saveRedactedCopy:")
        return redactionCount() > 0 && !filePath().isEmpty();
    return pageMode; // Mark Whole Page, Mark Every Occurrence
}
