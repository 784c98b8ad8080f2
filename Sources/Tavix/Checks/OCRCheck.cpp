/*
 * Runs text recognition on a document twice, once unedited and once with an unsaved comment
 * thread, and tests undo, redo and save around it. Each file swap yields another TavixDocument, so
 * the script passes from pointer to pointer and must go on with the newest. Byte snapshots taken
 * after the main steps serve as the yardsticks for the later "exact" lines. The steps build on
 * each other and can't be reordered; a recognition without a usable document, or a refused step
 * that should succeed, ends the report there.
 */
#include "OCRCheck.h"

#include "EditingCheck.h"
#include "Commands/TextRecognition.h"
#include "Document/DocumentModel.h"
#include "Document/TavixDocument.h"
#include "Window/ThumbnailStore.h"

#include <App/UndoManager.h>
#include <TavixAnnotate/AnnotationEditor.h>
#include <TavixAnnotate/CheckAnnotations.h>
#include <TavixPDF/OCRHelperProcess.h>
#include <TavixPDF/TextLayerPages.h>

#include <QCoro/QCoroTask>

namespace OCRCheck {

namespace {

using Outcome = TextRecognition::Outcome;

QString number(long long value) { return QString::number(value); }

// Reads through the document's model, so the caller must have made sure there is one.
int scanned(const TavixDocument &document) { return int(document.scannedPages(document.model->pdf).size()); }

// Recognises the document's scanned pages; the reopened document, or none after writing how the
// recognition ended.
QCoro::Task<QPointer<TavixDocument>> recognize(const EditingCheck &check, QPointer<TavixDocument> document)
{
    // Gives none without writing a line; the other ways to end each leave their result in the
    // report first.
    if (!document || !document->model)
        co_return QPointer<TavixDocument>();
    const QList<int> pages = document->scannedPages(document->model->pdf);
    auto recognizing = document->recognizeText(pages);
    const Outcome outcome = co_await std::move(recognizing);
    if (outcome.kind == Outcome::Kind::done) {
        check.add(QStringLiteral("recognized ") + number(outcome.recognized) + QStringLiteral(" empty ") + number(outcome.empty));
        co_return outcome.document;
    }
    check.add(QStringLiteral("outcome ") + describe(outcome));
    check.add(QStringLiteral("sheet_preparing ") + (TextRecognition::sheetSaidPreparing ? QStringLiteral("shown") : QStringLiteral("never")));
    co_return QPointer<TavixDocument>();
}

QCoro::Task<> script(EditingCheck check, QPointer<TavixDocument> first)
{
    const auto wait = CheckWaits::sleep(0.8);
    co_await wait;
    // Fixed once here, because the check's reads, copies and comparisons all go to this path while
    // the documents change.
    check.file = first ? first->filePath() : QString();
    const std::optional<QByteArray> start = check.read();
    // stop() doesn't return, so start, first and its model can be used without further tests
    // below.
    if (!first || !start || !first->model)
        check.stop(QStringLiteral("error no file"));
    {
        const PdfDocument &pdf = first->model->pdf;
        // True when fewer pages need text than the PDF has: 3 of 5 gives true, 5 of 5 gives false.
        check.add(QStringLiteral("shown_page_text ") + CheckFrame::truth(TextLayer::pagesNeedingText(pdf).size() < pdf.pageCount()));
        check.add(QStringLiteral("needs ") + number(scanned(*first)) + QStringLiteral(" of ") + number(pdf.pageCount()));
    }
    // Compared by life, not by address: the first store goes with its window.
    const QPointer<ThumbnailStore> firstThumbnails(&first->model->thumbnails());

    auto recognizing = recognize(check, first);
    const QPointer<TavixDocument> recognized = co_await std::move(recognizing);
    if (!recognized || !recognized->model)
        check.finish();
    // The yardstick for "clean_redo_exact"; it must be read before the undo swaps the file back.
    const QByteArray recognizedBytes = check.bytes();
    const auto settle = CheckWaits::sleep(0.3);
    co_await settle;
    check.add(QStringLiteral("clean_needs_after ") + number(scanned(*recognized)));
    check.add(QStringLiteral("thumbnails_fresh ") + CheckFrame::truth(firstThumbnails != &recognized->model->thumbnails()));
    check.add(QStringLiteral("clean_edited ") + CheckFrame::truth(recognized->isEdited()));
    check.add(QStringLiteral("clean_undo_name ") + recognized->undoManager()->undoActionName());
    check.addWindows();

    auto undoing = check.step(recognized, false, QStringLiteral("clean_undo"), false);
    const QPointer<TavixDocument> undone = co_await std::move(undoing);
    // Compares whole contents, so the undo has to bring back the starting file byte for byte.
    check.add(QStringLiteral("clean_undo_exact ") + CheckFrame::truth(check.same(*start)));
    {
        const UndoManager *undo = undone->undoManager();
        // Without an undo manager this writes "can_undo true level -1", which can't be mistaken
        // for a manager with nothing left to undo.
        check.add(QStringLiteral("clean_undo_edited ") + CheckFrame::truth(undone->isEdited()) + QStringLiteral(" can_undo ")
                  + CheckFrame::truth(!undo || undo->canUndo()) + QStringLiteral(" level ") + number(undo ? undo->groupingLevel() : -1));
        check.add(QStringLiteral("clean_redo_name ") + (undo ? undo->redoActionName() : QString()));
    }

    auto redoing = check.step(undone, true, QStringLiteral("clean_redo"), false);
    const QPointer<TavixDocument> redone = co_await std::move(redoing);
    check.add(QStringLiteral("clean_redo_exact ") + CheckFrame::truth(check.same(recognizedBytes)));

    // A window model is demanded this time, because the comment and the page change that follow go
    // through it.
    auto undoingAgain = check.step(redone, false, QStringLiteral("second_undo"), true);
    const QPointer<TavixDocument> second = co_await std::move(undoingAgain);
    check.add(QStringLiteral("second_undo_exact ") + CheckFrame::truth(check.same(*start)));

    // Leaves the document with changes not yet in the file, the state the second recognition has
    // to carry over.
    check.comment(*second->model, 0);
    // Goes to the last page, so that "edited_page_kept" can tell whether the reopened document
    // returns there.
    second->model->go(second->model->pdf.pageCount());
    const auto shown = CheckWaits::sleep(0.2);
    co_await shown;
    check.add(QStringLiteral("edited_before ") + CheckFrame::truth(second->isEdited()));

    auto recognizingEdited = recognize(check, second);
    const QPointer<TavixDocument> edited = co_await std::move(recognizingEdited);
    if (!edited || !edited->model)
        check.finish();
    // Kept both as a copy beside the report and in memory, for the prefix test and the redo
    // comparison below.
    const QByteArray editedBytes = check.copyBeside(QStringLiteral("ocr.pdf"));
    check.add(QStringLiteral("edited_needs_after ") + number(scanned(*edited)));
    // comment() made one reply, so 1 means the thread came through; -1 means the page or the note
    // is missing.
    check.add(QStringLiteral("edited_thread ") + number(EditingCheck::thread(*edited->model, 0)));
    check.add(QStringLiteral("edited_page_kept ") + CheckFrame::truth(edited->model->pageNumber() == edited->model->pdf.pageCount()));
    check.add(QStringLiteral("edited_after ") + CheckFrame::truth(edited->isEdited()));

    auto undoingEdited = check.step(edited, false, QStringLiteral("edited_undo"), true);
    const QPointer<TavixDocument> editedUndone = co_await std::move(undoingEdited);
    const QByteArray undoneBytes = check.copyBeside(QStringLiteral("undone.pdf"));
    // True only when the undone file is strictly shorter and the recognised file begins with all
    // of it, meaning that the recognition left the earlier bytes alone and added its own after
    // them.
    check.add(QStringLiteral("edited_undo_prefix ")
              + CheckFrame::truth(undoneBytes.size() < editedBytes.size() && editedBytes.startsWith(undoneBytes)));
    check.add(QStringLiteral("edited_undo_thread ") + number(EditingCheck::thread(*editedUndone->model, 0)) + QStringLiteral(" needs ")
              + number(scanned(*editedUndone)));

    auto redoingEdited = check.step(editedUndone, true, QStringLiteral("edited_redo"), true);
    const QPointer<TavixDocument> editedRedone = co_await std::move(redoingEdited);
    check.add(QStringLiteral("edited_redo_exact ") + CheckFrame::truth(check.same(editedBytes)));

    {
        DocumentModel &model = *editedRedone->model;
        const std::optional<int> note = EditingCheck::testNote(model, 0);
        // The note is looked up by its text in the reopened document instead of relying on an
        // object number kept from an earlier one.
        if (!note)
            check.stop(QStringLiteral("error note lost"));
        AnnotationEditor &editor = model.editor();
        editor.setAuthor(CheckAnnotations::author);
        const bool replied = editor.reply(PdfAnnotationObject(model.pdf, *note), QStringLiteral("Tavix check second reply")).has_value();
        check.add(QStringLiteral("second_reply ") + CheckFrame::truth(replied));
    }
    const auto afterReply = CheckWaits::sleep(0.1);
    co_await afterReply;

    // The continuation turns the save's callback into something to await; the script resumes only
    // once the save has answered, and no failure means "ok".
    CheckWaits::Continuation<std::optional<DocumentFailure>> saved;
    editedRedone->save(check.file, Document::SaveOperation::save,
                       [done = saved.callback()](const std::optional<DocumentFailure> &failure) { done(failure); });
    const std::optional<DocumentFailure> failure = co_await saved;
    check.add(QStringLiteral("save_result ") + (failure ? failure->description() : QStringLiteral("ok")));
    check.add(QStringLiteral("edited_after_save ") + CheckFrame::truth(editedRedone->isEdited()));
    // Read after the save and before the undos, so it shows whether the stale undo touches the
    // file.
    const QByteArray savedBytes = check.bytes();

    // Undoes the second reply, then the swap, which the save left behind the file on disk.
    editedRedone->undoManager()->undo();
    // Uses the static step, because the member one would report a refusal and finish, while here a
    // refusal is the result looked for.
    auto staleUndo = EditingCheck::step(editedRedone, false);
    const QPointer<TavixDocument> stale = co_await std::move(staleUndo);
    // Needs both: no document reopened and a file still identical to the saved one.
    check.add(QStringLiteral("stale_undo_refused ") + CheckFrame::truth(!stale && check.same(savedBytes)));
    check.add(QStringLiteral("helper_used ") + CheckFrame::truth(OCRHelperProcess::started() >= 1));
    check.stop(QStringLiteral("done"));
}

} // namespace

QString describe(const TextRecognition::Outcome &outcome)
{
    switch (outcome.kind) {
    case Outcome::Kind::noTextFound:
        return QStringLiteral("noTextFound(pages: ") + number(outcome.empty) + u')';
    case Outcome::Kind::failed:
        return QStringLiteral("failed(\"") + outcome.message + QStringLiteral("\")");
    case Outcome::Kind::cancelled:
        return QStringLiteral("cancelled");
    case Outcome::Kind::done:
        // Leaves the switch for the return below, which gives the done outcome its text.
        break;
    }
    return QStringLiteral("done(recognized: ") + number(outcome.recognized) + QStringLiteral(", empty: ") + number(outcome.empty) + u')';
}

void run(TavixDocument &document, const QString &out)
{
    // The watchdog gets 150 seconds for the whole script, both recognitions included. The
    // coroutine starts at once and goes on from the event loop after run() has returned.
    script(EditingCheck(out, 150), QPointer<TavixDocument>(&document));
}

} // namespace OCRCheck
