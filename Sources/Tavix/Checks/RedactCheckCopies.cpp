// The second half of the redaction check's script: for each area item an autoscrolling drag,
// leaving area marking, grips only on area marks and "Remove Mark" from the context menu; after
// the marking loop the redacted copies, refused and made, clearing, and the page deletion.

#include "CheckWaits.h"
#include "RedactScript.h"
#include "SyntheticInput.h"
#include "Annotate/AnnotatingPDFView.h"
#include "Commands/RedactTools.h"
#include "Document/DocumentModel.h"
#include "Document/TavixDocument.h"

#include <App/UndoManager.h>
#include <TavixAnnotate/AnnotationSaver.h>

#include <QFile>
#include <QMenu>
#include <QScrollBar>

namespace RedactCheck {

namespace {

// Compared for equality with the menu's texts, so it has to match the title there letter for
// letter.
const QString removeTitle = QStringLiteral("Remove Mark");

// Where the view is scrolled to; the origin without a view.
QPoint scrolled(const AnnotatingPDFView *view)
{
    return view ? QPoint(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value()) : QPoint();
}

// Searches from the end, so among several marks near the same rectangle the latest index wins:
// with matches at 0 and 2 the answer is 2.
std::optional<int> lastNear(const QList<QRectF> &marks, const QRectF &rect)
{
    for (qsizetype i = marks.size() - 1; i >= 0; --i)
        if (near(marks[i], rect))
            return int(i);
    return std::nullopt;
}

} // namespace

// Runs after areaTool() and relies on its `resized` and `moveBaseline`. At the end the area is
// marked anew, so the steps after the loop have a mark to work with.
QCoro::Task<void> Script::editMarks()
{
    const Area a = area;
    const QRectF spanned = a.rect().normalized();
    const QPointF centre(a.x + a.width * 0.5, a.y + a.height * 0.5);

    // An area drag held 30 points below the view scrolls it.
    const int autoscrollBaseline = count();
    const QPoint before = scrolled(view());
    if (!hasPage(a.page) || !hasWindow()) {
        // A line is written even when the step cannot be made, so the report keeps its shape.
        line(QStringLiteral("area_autoscroll false ") + QString::number(count() - autoscrollBaseline));
    } else {
        view()->goTo(page(), QRectF(0, 0, 120, 120));
        const auto shown = CheckWaits::sleep(0.2);
        co_await shown;
        bool changed = false;
        if (hasPage(a.page) && hasWindow()) {
            AnnotatingPDFView &v = *view();
            const QPointF s = SyntheticInput::toView(v, page(), QPointF(40, 40));
            // In view coordinates: with a viewport 800 high the drag is held at y = 830.
            const QPointF e(s.x() + 100, v.viewport()->height() + 30);
            // A press on a grip would take hold of the mark there instead of beginning a new area.
            if (!v.markGrip(s))
                v.mouseDown({s});
            v.mouseDragged({e});
            changed = scrolled(&v) != before;
            v.mouseUp({e});
        }
        line(QStringLiteral("area_autoscroll ") + truth(changed) + u' ' + QString::number(count() - autoscrollBaseline));
    }
    // Takes the mark of the autoscrolling drag away again, as the last of its page: of three
    // marks, index 2. Otherwise last() would not find the resized mark below.
    if (view() && count() > autoscrollBaseline)
        if (const qsizetype marks = view()->redactions().value(page()).size(); marks > 0)
            document->removeMark(page(), int(marks - 1));

    if (document)
        document->markAreaForRedaction();
    line(QStringLiteral("mark_mode_off ") + truth(view() && view()->markingArea()) + u' ' + truth(near(last(), resized)) + u' '
         + QString::number(count() - moveBaseline));
    // The earlier mark was moved away, so the area is marked again at its first place, where the
    // grip and menu steps below look for it.
    if (document)
        document->markArea(a.rect(), page());

    // Only area marks offer grips: a plain mark beside the area mark offers none.
    if (hasPage(a.page)) {
        const QRectF beside = a.rect().translated(40, 40).normalized();
        document->addRedactions({{page(), {beside}}}, false);
        view()->goTo(page(), (spanned | beside).adjusted(-40, -40, 40, 40));
        const auto shown = CheckWaits::sleep(0.2);
        co_await shown;
        const QList<QRectF> marks = view() ? view()->redactions().value(page()) : QList<QRectF>();
        // Indexes are looked up by rectangle, because markGrip() and removeMark() speak of a mark
        // by its place in the page's list.
        const std::optional<int> areaMark = lastNear(marks, a.rect());
        const std::optional<int> plainMark = lastNear(marks, beside);
        std::optional<AnnotatingPDFView::GripAt> onArea, onPlain;
        if (view()) {
            onArea = view()->markGrip(SyntheticInput::toView(*view(), page(), centre));
            // This point lies 30 points past the area mark to the right and upwards, so it cannot
            // hit that mark even where the two overlap.
            onPlain = view()->markGrip(SyntheticInput::toView(*view(), page(), beside.bottomRight() - QPointF(10, 10)));
        }
        // The area mark was made first, so its index has to be the lower one, and the grip has to
        // name that very mark.
        const bool areaGrip = areaMark && plainMark && onArea && onArea->index == *areaMark && *areaMark < *plainMark;
        line(QStringLiteral("grip_area_only ") + truth(!onPlain) + u' ' + truth(areaGrip));
        // The plain mark must go before the menu steps: beside an area 100 by 100 it starts 40
        // points in and would cover the centre at 50, making "remove_mark" report it as still
        // covered.
        if (plainMark && document)
            document->removeMark(page(), *plainMark);
    }

    // "Remove Mark", chosen from the context menu over the mark as a user would.
    const std::unique_ptr<QMenu> outside = rightClick(QPointF(a.x - 30, a.y - 30));
    // No menu counts as offering the item, so a step that could not be made does not look like a
    // menu without it.
    const bool outsideOffers = !outside || std::any_of(outside->actions().cbegin(), outside->actions().cend(), [](const QAction *item) {
        return item->text() == removeTitle;
    });
    const std::unique_ptr<QMenu> inside = rightClick(centre);
    const int menuBaseline = count();
    // The menu is never popped up here, so the signal Qt sends before showing one is sent by hand,
    // for whatever prepares the items on it.
    if (inside)
        emit inside->aboutToShow();
    const QAction *first = inside && !inside->actions().isEmpty() ? inside->actions().first() : nullptr;
    line(QStringLiteral("remove_item ") + truth(first && first->text() == removeTitle) + u' '
         + truth(first && first->text() == removeTitle && first->isEnabled()));
    if (inside)
        for (QAction *item : inside->actions())
            if (item->text() == removeTitle) {
                // A disabled action ignores trigger(), so the count then stays as it was and
                // "remove_mark" reports 0 in place of -1.
                item->trigger();
                break;
            }
    const QList<QRectF> marks = view() ? view()->redactions().value(page()) : QList<QRectF>();
    const bool covered = std::any_of(marks.cbegin(), marks.cend(), [&](const QRectF &mark) { return mark.normalized().contains(centre); });
    line(QStringLiteral("remove_mark ") + truth(outsideOffers) + u' ' + QString::number(count() - menuBaseline) + u' ' + truth(covered));
    if (document)
        document->markArea(a.rect(), page());
}

// The order matters: the marks are needed until the copy is made, then cleared and put back for
// the page deletion. The process ends in here, at one of the finish() calls, so run() is not
// returned to.
QCoro::Task<void> Script::copies()
{
    if (view() && model()) {
        const QMap<int, QList<QRectF>> marks = view()->redactions();
        // The map is sorted by page, so firstKey() is the lowest marked page; it is brought into
        // view before the frames are counted.
        if (!marks.isEmpty() && hasPage(marks.firstKey())) {
            view()->goToPage(marks.firstKey());
            const auto shown = CheckWaits::sleep(0.3);
            co_await shown;
        }
    }
    line(QStringLiteral("marks ") + truth(count() > 0) + QStringLiteral(" shown ") + truth(view() && !view()->markFrames().isEmpty()));
    line(QStringLiteral("pdf_untouched ") + truth(annotations() == annotationBaseline) + QStringLiteral(" edited ")
         + truth(document && document->isEdited()));

    const QString none = CheckFrame::artefact(report->out, QStringLiteral("none.pdf"));
    auto ontoItself = copy(document, file);
    const RedactOutcome sameFile = co_await std::move(ontoItself);
    line(say(QStringLiteral("same_file"), sameFile));

    auto copying = copy(document, CheckFrame::artefact(report->out, QStringLiteral("pdf")));
    const RedactOutcome made = co_await std::move(copying);
    line(say(QStringLiteral("copy"), made));
    // A file that can no longer be read compares as different.
    line(QStringLiteral("disk_same ") + truth(fileBytes(file) == starting));
    line(QStringLiteral("kept_marks ") + truth(count() > 0));

    // Raises the change count by hand, so the document counts as edited without any change to its
    // pages. It is lowered again after the copy, to leave the later steps an unedited document.
    if (document)
        document->undoManager()->updateChangeCount(UndoManager::Change::Done);
    auto fromEdited = copy(document, none);
    const RedactOutcome edited = co_await std::move(fromEdited);
    line(say(QStringLiteral("edited_copy"), edited));
    if (document)
        document->undoManager()->updateChangeCount(UndoManager::Change::Undone);

    // Kept before clearing, because clearRedactions() empties what the view would answer.
    const QMap<int, QList<QRectF>> kept = view() ? view()->redactions() : QMap<int, QList<QRectF>>();
    if (document)
        document->clearRedactions();
    line(QStringLiteral("cleared ") + QString::number(count()) + QStringLiteral(" shown ")
         + QString::number(view() ? view()->markFrames().size() : 0));
    line(QStringLiteral("stray_file ") + truth(QFile::exists(none)));

    // Deleting the first page has to leave one, so a file of a single page ends here, as a normal
    // run.
    if (!model() || model()->pdf.pageCount() < 2) {
        line(QStringLiteral("done"));
        finish();
    }
    // The marks return before the deletion, so that the reopened document's count tells how many
    // are carried over.
    document->addRedactions(kept, false);
    // Deleting a page of a signed file breaks its signature: the user is asked first, and the
    // check has nobody to ask.
    if (AnnotationSaver::isSigned(file)) {
        // finish() turns this line into a failed run even though "done" comes last.
        line(QStringLiteral("after_delete failed"));
        line(QStringLiteral("done"));
        finish();
    }
    // The plan lists the pages that stay: of pages 0, 1 and 2 it keeps 1 and 2.
    QList<PageTree::Item> plan = PageTools::all(model()->pdf.pageCount());
    plan.removeFirst();
    auto deleting = document->changePages(plan, QStringLiteral("Delete Page"), 1);
    const PageTools::Outcome deleted = co_await std::move(deleting);
    // An outcome that brings no document counts as a failure too, since the remaining steps work
    // on that document.
    if (deleted.kind == PageTools::Outcome::Kind::failed || !deleted.document) {
        line(QStringLiteral("after_delete failed"));
        line(QStringLiteral("done"));
        finish();
    }
    // From here on the script uses the document the deletion handed back, held weakly because it
    // may close during the copy.
    const QPointer<TavixDocument> reopened = deleted.document;
    line(QStringLiteral("after_delete pages ") + QString::number(reopened->model ? reopened->model->pdf.pageCount() : -1)
         + QStringLiteral(" marks ") + QString::number(reopened->redactionCount()));
    auto fromReopened = copy(reopened, none);
    const RedactOutcome afterDelete = co_await std::move(fromReopened);
    line(say(QStringLiteral("after_delete_copy"), afterDelete));
    line(QStringLiteral("done"));
    finish();
}

} // namespace RedactCheck
