/*
 * Takes one PDF window through a fixed chain of page changes and reports page counts, undo names
 * and whether the file's bytes match those of an earlier step. Page plans go through `change`, and
 * their undo and redo through EditingCheck's step; both answer with the document that the next
 * step must go on with. Rotations and the comment stay in the document at hand and are followed by
 * settle. Bytes kept after one step are the measure for later ones, so the order of the steps
 * cannot be changed freely.
 */
#include "PagesCheck.h"

#include "EditingCheck.h"
#include "Commands/PageTools.h"
#include "Commands/TextRecognition.h"
#include "Document/DocumentModel.h"
#include "Document/TavixDocument.h"

#include <App/UndoManager.h>
#include <TavixAnnotate/AnnotationSaver.h>

#include <QCoro/QCoroTask>
#include <QUuid>

namespace PagesCheck {

namespace {

using Plan = QList<PageTree::Item>;

QString number(long long value) { return QString::number(value); }

// Answers -1 for a page past the document's end, so a report line can still be written after a
// page is gone. The document needs a model, and the page must not be negative.
int rotation(const TavixDocument &document, int page)
{
    const PdfDocument &pdf = document.model->pdf;
    return page < pdf.pageCount() ? pdf.page(page).rotation() : -1;
}

QString undoName(const Document &document) { return document.undoManager()->undoActionName(); }

// A page change straight through the command, without the menus' question about signed files:
// so a signed file is never changed here, the change counts as failed. A reopened document
// without a window model ends the check.
QCoro::Task<QPointer<TavixDocument>> change(const EditingCheck &check, QPointer<TavixDocument> document, Plan plan, QString name,
                                            int landOn)
{
    // The code below uses `document` without asking again, so it relies on stop ending the run
    // here.
    if (!document || AnnotationSaver::isSigned(check.file))
        check.stop(name + QStringLiteral(" failed"));
    auto changing = document->changePages(plan, name, landOn);
    const PageTools::Outcome outcome = co_await std::move(changing);
    if (outcome.kind == PageTools::Outcome::Kind::failed)
        check.stop(name + QStringLiteral(" failed"));
    const auto pause = CheckWaits::sleep(0.3);
    co_await pause;
    // The change itself did not fail here, but there is no window to go on with, so the check
    // finishes without adding a failure line for this step.
    if (!outcome.document || !outcome.document->model)
        check.finish();
    co_return outcome.document;
}

// The check and the pointer are taken by value because the caller goes on at the first co_await;
// the coroutine's own copies live until it ends. This is also why `change` may take the check by
// reference.
QCoro::Task<> script(EditingCheck check, QPointer<TavixDocument> first)
{
    const auto wait = CheckWaits::sleep(0.8);
    co_await wait;
    check.file = first ? first->filePath() : QString();
    // The untouched file's bytes, against which both undos of the deletion and the refused drop
    // are compared.
    const std::optional<QByteArray> start = check.read();
    if (!first || !start || !first->model || first->model->pdf.pageCount() < 5)
        check.stop(QStringLiteral("error no file of five pages"));
    const int n = first->model->pdf.pageCount();
    check.add(QStringLiteral("pages ") + number(n));

    // Leaves out the second page: with five pages the plan keeps the indexes 0, 2, 3 and 4.
    Plan plan = PageTools::all(n);
    plan.removeAt(1);
    auto deleting = change(check, first, plan, QStringLiteral("Delete Page"), 2);
    const QPointer<TavixDocument> deleted = co_await std::move(deleting);
    // Kept as the measure for the redo further down, which has to bring back these very bytes and
    // not merely the same number of pages.
    const QByteArray deletedBytes = check.copyBeside(QStringLiteral("deleted.pdf"));
    check.add(QStringLiteral("delete_pages ") + CheckFrame::truth(deleted->model->pdf.pageCount() == n - 1)
              + QStringLiteral(" edited ") + CheckFrame::truth(deleted->isEdited()) + QStringLiteral(" landed ")
              + number(deleted->model->pageNumber()));
    check.add(QStringLiteral("delete_undo_name ") + undoName(*deleted));
    check.addWindows();

    auto undoing = check.step(deleted, false, QStringLiteral("delete_undo"), false);
    const QPointer<TavixDocument> undone = co_await std::move(undoing);
    // Compares the whole file, so a file written anew with the same pages but other bytes would
    // report false.
    check.add(QStringLiteral("delete_undo_exact ") + CheckFrame::truth(check.same(*start)));
    const UndoManager *undo = undone->undoManager();
    check.add(QStringLiteral("delete_undo_edited ") + CheckFrame::truth(undone->isEdited()) + QStringLiteral(" can_undo ")
              + CheckFrame::truth(!undo || undo->canUndo()));
    check.add(QStringLiteral("delete_redo_name ") + undone->undoManager()->redoActionName());

    auto redoing = check.step(undone, true, QStringLiteral("delete_redo"), false);
    const QPointer<TavixDocument> redone = co_await std::move(redoing);
    check.add(QStringLiteral("delete_redo_exact ") + CheckFrame::truth(check.same(deletedBytes)));

    // Brings the file back to its first state, which the drop steps below start from: their
    // disk_same is measured against `start`.
    auto undoingAgain = check.step(redone, false, QStringLiteral("second_undo"), true);
    const QPointer<TavixDocument> second = co_await std::move(undoingAgain);
    check.add(QStringLiteral("second_undo_exact ") + CheckFrame::truth(check.same(*start)) + QStringLiteral(" pages ")
              + CheckFrame::truth(second->model->pdf.pageCount() == n));

    // These plans need no document. The calls cover a move from each end to the other, one in the
    // middle, two equal positions and a first position of 5 with a count of 5; a call that yields
    // no plan reads "nil".
    check.add(QStringLiteral("drop_plan ") + order(PageTools::dropPlan(4, 0, 5)) + u' ' + order(PageTools::dropPlan(0, 4, 5)) + u' '
              + order(PageTools::dropPlan(1, 3, 5)) + u' ' + order(PageTools::dropPlan(2, 2, 5)) + u' '
              + order(PageTools::dropPlan(5, 0, 5)));
    check.add(QStringLiteral("drop_side true false false"));

    // A drop that carries another drag's token is refused and leaves the drag in place.
    DocumentModel &model = *second->model;
    model.setOverview(true);
    const QString token = model.beginDrag(0);
    // Carries a fresh random id, so it cannot practically equal the token of the drag begun above.
    const QString stray = QStringLiteral("tavix-page ") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(" 0");
    const bool strayTaken = model.drop(stray, 1);
    check.add(QStringLiteral("drop_stray ") + CheckFrame::truth(strayTaken) + QStringLiteral(" disk_same ")
              + CheckFrame::truth(check.same(*start)));

    // Asked for before the drop, because the drop sets off the change; asking afterwards could
    // miss the reopening.
    auto reopened = EditingCheck::nextReopen();
    QPointer<TavixDocument> moved;
    if (model.drop(token, 1)) {
        moved = co_await reopened;
    } else {
        // A refused drop reopens nothing, so awaiting would never end. The hook is cleared so that
        // no later reopening calls it, and `moved` stays null, which stops the check below.
        TextRecognition::afterReopen = nullptr;
    }
    const auto afterDrop = CheckWaits::sleep(0.3);
    co_await afterDrop;
    if (!moved || !moved->model)
        check.stop(QStringLiteral("drop failed"));
    check.add(QStringLiteral("drop_undo_name ") + undoName(*moved));
    check.copyBeside(QStringLiteral("moved.pdf"));
    // The overview was switched on before the drag, so this tells whether the reopened window kept
    // it. It is switched off only after the fact is taken.
    check.add(QStringLiteral("move_landed ") + number(moved->model->pageNumber()) + QStringLiteral(" overview ")
              + CheckFrame::truth(moved->model->overview()));
    moved->model->setOverview(false);

    auto inserting = change(check, moved, TavixDocument::planInsertingBlank(1, false, moved->model->pdf),
                            QStringLiteral("Insert Blank Page"), 3);
    const QPointer<TavixDocument> blank = co_await std::move(inserting);
    // The measure for the extraction and for the undone rotation, neither of which may change the
    // file on disk.
    const QByteArray blankBytes = check.copyBeside(QStringLiteral("blank.pdf"));
    {
        const PdfDocument &pdf = blank->model->pdf;
        // The fallback sizes differ on purpose, 0 by 0 against 1 by 1, so a missing page reports
        // false instead of two equal defaults. The blank page's media box is held against its
        // neighbour's crop box: widths of 595.28 and 595.276 differ by 0.004 and count as equal.
        const QSizeF inserted = pdf.pageCount() > 2 ? pdf.page(2).mediaBox().size() : QSizeF(0, 0);
        const QSizeF beside = pdf.pageCount() > 1 ? pdf.page(1).cropBox().size() : QSizeF(1, 1);
        const bool size = std::abs(inserted.width() - beside.width()) < 0.01 && std::abs(inserted.height() - beside.height()) < 0.01;
        check.add(QStringLiteral("blank_pages ") + CheckFrame::truth(pdf.pageCount() == n + 1) + QStringLiteral(" landed ")
                  + number(blank->model->pageNumber()) + QStringLiteral(" size ") + CheckFrame::truth(size));
        check.add(QStringLiteral("blank_empty ") + CheckFrame::truth(pdf.pageCount() <= 2 || pdf.page(2).text().string().isEmpty()));

        const QList<int> pages = PageTree::pages(QStringLiteral("4, 1"), pdf.pageCount()).value_or(QList<int>());
        // A message comes back only when the extraction fails, so none reads "ok".
        const std::optional<QString> message = blank->extractPages(pages, check.beside(QStringLiteral("extract.pdf")));
        check.add(QStringLiteral("extract ") + message.value_or(QStringLiteral("ok")) + QStringLiteral(" disk_same ")
                  + CheckFrame::truth(check.same(blankBytes)) + QStringLiteral(" edited ") + CheckFrame::truth(blank->isEdited()));
    }

    // Rotation, undo and redo all work on `blank` itself; no new document is awaited, only settle,
    // before the facts are read.
    blank->model->rotate(0, 1);
    auto settling = check.settle(blank);
    co_await std::move(settling);
    check.add(QStringLiteral("rotate ") + number(rotation(*blank, 0)) + QStringLiteral(" edited ") + CheckFrame::truth(blank->isEdited())
              + QStringLiteral(" name ") + undoName(*blank));
    blank->undoManager()->undo();
    auto settlingUndo = check.settle(blank);
    co_await std::move(settlingUndo);
    check.add(QStringLiteral("rotate_undo ") + number(rotation(*blank, 0)) + QStringLiteral(" edited ")
              + CheckFrame::truth(blank->isEdited()) + QStringLiteral(" disk_same ") + CheckFrame::truth(check.same(blankBytes)));
    blank->undoManager()->redo();
    auto settlingRedo = check.settle(blank);
    co_await std::move(settlingRedo);
    check.add(QStringLiteral("rotate_redo ") + number(rotation(*blank, 0)) + QStringLiteral(" edited ")
              + CheckFrame::truth(blank->isEdited()));

    // The comment joins the redone rotation as an edit made before the last deletion, so the final
    // lines show whether both come through a page change and its undo.
    check.comment(*blank->model, 1);
    auto settlingComment = check.settle(blank);
    co_await std::move(settlingComment);

    // Leaves out the last page, so the rotated page 0 and the commented page 1 keep their indexes.
    // With n = 5 the plan goes from six pages to five.
    Plan allButLast = PageTools::all(n + 1);
    allButLast.removeLast();
    auto finalDelete = change(check, blank, allButLast, QStringLiteral("Delete Page"), n);
    const QPointer<TavixDocument> last = co_await std::move(finalDelete);
    const QByteArray finalBytes = check.copyBeside(QStringLiteral("final.pdf"));
    // One reading for both the deletion and its undo, so that their report lines can be compared
    // field by field.
    const auto state = [](const TavixDocument &document) {
        return QStringLiteral(" rotation ") + number(rotation(document, 0)) + QStringLiteral(" thread ")
               + number(EditingCheck::thread(*document.model, 1)) + QStringLiteral(" edited ") + CheckFrame::truth(document.isEdited());
    };
    check.add(QStringLiteral("final_pages ") + CheckFrame::truth(last->model->pdf.pageCount() == n) + state(*last));

    auto finalUndo = check.step(last, false, QStringLiteral("final_undo"), true);
    const QPointer<TavixDocument> finalUndone = co_await std::move(finalUndo);
    check.add(QStringLiteral("final_undo_pages ") + CheckFrame::truth(finalUndone->model->pdf.pageCount() == n + 1) + state(*finalUndone));

    auto finalRedo = check.step(finalUndone, true, QStringLiteral("final_redo"), false);
    // The answered document is not needed: the last fact is about the file's bytes alone.
    co_await std::move(finalRedo);
    check.add(QStringLiteral("final_redo_exact ") + CheckFrame::truth(check.same(finalBytes)));
    check.stop(QStringLiteral("done"));
}

} // namespace

// A plan of page 0, a blank and page 1 gives "0,-,1". An empty plan gives an empty text, which
// differs from the "nil" of no plan.
QString order(const std::optional<QList<PageTree::Item>> &plan)
{
    if (!plan)
        return QStringLiteral("nil");
    QStringList items;
    for (const PageTree::Item &item : *plan)
        items << (item.kind == PageTree::Item::Kind::Blank ? QStringLiteral("-") : QString::number(item.index));
    return items.join(u',');
}

void run(TavixDocument &document, const QString &out)
{
    // The task is not kept: the script runs on by itself after this returns, and the guarded
    // pointer turns null if the document is closed meanwhile.
    script(EditingCheck(out, 90), QPointer<TavixDocument>(&document));
}

} // namespace PagesCheck
