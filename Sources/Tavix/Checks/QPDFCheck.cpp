/*
 * Inserts a donor's page into an open PDF, undoes and redoes that, makes compressed and protected
 * copies, then opens the protected copy and tries both kinds of copy on it. Answers from the
 * commands are reported beside what the disk shows: bytes compared before and after, and whether a
 * file exists. The bytes read after the insertion are the measure for the redo and for the copies
 * leaving the open file alone. The protected copy has to be made before the locked part, which
 * opens it.
 */
#include "QPDFCheck.h"

#include "EditingCheck.h"
#include "Document/DocumentModel.h"
#include "Document/TavixDocument.h"

#include <App/DocumentController.h>
#include <App/UndoManager.h>
#include <TavixPDF/QPDF.h>

#include <QCoro/QCoroTask>
#include <QFileInfo>
#include <QStandardPaths>

namespace QPDFCheck {

namespace {

const QString password = QStringLiteral("Tavix-check1");
// Differs from the one the protected copy is made with; it is offered only when that copy is to be
// protected again.
const QString lockedPassword = QStringLiteral("Tavix-lock-2");

// All parameters are taken by value, since the caller returns while the script is still waiting;
// references would be left dangling.
QCoro::Task<> script(EditingCheck check, QPointer<TavixDocument> document, QString donor)
{
    const auto wait = CheckWaits::sleep(0.8);
    co_await wait;
    check.file = document ? document->filePath() : QString();
    const std::optional<QByteArray> original = check.read();
    if (!document || !original || !document->model)
        check.stop(QStringLiteral("error no file"));
    const int count = document->model->pdf.pageCount();
    check.add(QStringLiteral("helper_in_app ") + CheckFrame::truth(helperInApp()));

    // Takes the donor's first page and puts it at position 1, so the page count has to grow by
    // exactly one.
    auto inserting = document->insertPages(donor, {0}, 1);
    const PageTools::Outcome outcome = co_await std::move(inserting);
    const QPointer<TavixDocument> inserted = outcome.document;
    // An outcome that did not fail may still lack a document or a model, and all that follows
    // needs both.
    if (outcome.kind == PageTools::Outcome::Kind::failed || !inserted || !inserted->model)
        check.stop(QStringLiteral("insert failed"));
    const QByteArray insertedBytes = check.bytes();
    check.add(QStringLiteral("insert_pages ") + CheckFrame::truth(inserted->model->pdf.pageCount() == count + 1)
              + QStringLiteral(" landed ") + QString::number(inserted->model->pageNumber()) + QStringLiteral(" edited ")
              + CheckFrame::truth(inserted->isEdited()));
    check.add(QStringLiteral("insert_undo_name ") + inserted->undoManager()->undoActionName());

    auto undoing = check.step(inserted, false, QStringLiteral("insert_undo"), false);
    const QPointer<TavixDocument> undone = co_await std::move(undoing);
    check.add(QStringLiteral("insert_undo_exact ") + CheckFrame::truth(check.same(*original)));
    auto redoing = check.step(undone, true, QStringLiteral("insert_redo"), false);
    const QPointer<TavixDocument> redone = co_await std::move(redoing);
    check.add(QStringLiteral("insert_redo_exact ") + CheckFrame::truth(check.same(insertedBytes)));
    // Written from the bytes kept after the insertion, not copied from the disk again, so it shows
    // that step whatever the undo and redo did.
    CheckFrame::write(check.beside(QStringLiteral("inserted.pdf")), insertedBytes, CheckFrame::Write::plain);

    const QString compressed = check.beside(QStringLiteral("compressed.pdf"));
    const TavixDocument::Report compressing = redone->compressedCopy(compressed);
    const bool wrote = QFileInfo::exists(compressed);
    // True when the report's title and the disk agree: it says the copy is saved and the file
    // exists, or it says otherwise and there is none. A copy that was not made can therefore still
    // read true, and `wrote` tells the two cases apart.
    check.add(QStringLiteral("compress ") + CheckFrame::truth(compressing.title.startsWith(QStringLiteral("The compressed copy is saved")) == wrote)
              + QStringLiteral(" wrote ") + CheckFrame::truth(wrote));
    const QString protectedFile = check.beside(QStringLiteral("protected.pdf"));
    // protectedCopy answers a message only when it fails; the next line turns this round and
    // reports true when the password with a letter outside ASCII is refused.
    check.add(QStringLiteral("protect ") + redone->protectedCopy(protectedFile, password).value_or(QStringLiteral("ok")));
    check.add(QStringLiteral("protect_bad ")
              + CheckFrame::truth(redone->protectedCopy(check.beside(QStringLiteral("bad.pdf")), QStringLiteral("gø")).has_value()));
    // Both commands are given the open file as their target. One tells of its refusal in the
    // report's title, the other by answering a message, so they are read differently.
    const TavixDocument::Report ontoSelf = redone->compressedCopy(check.file);
    const bool protectOntoSelf = redone->protectedCopy(check.file, password).has_value();
    check.add(QStringLiteral("copy_onto_self refused ") + CheckFrame::truth(ontoSelf.title.endsWith(QStringLiteral("could not be made.")))
              + QStringLiteral(" protect ") + CheckFrame::truth(protectOntoSelf));
    // Measured after all the copies, the two onto the file itself included, so a write by any of
    // them would show here.
    check.add(QStringLiteral("disk_untouched ") + CheckFrame::truth(check.same(insertedBytes)) + QStringLiteral(" edited ")
              + CheckFrame::truth(redone->isEdited()));

    DocumentController *controller = DocumentController::shared();
    if (!controller)
        check.stop(QStringLiteral("locked_open failed"));
    // Makes the controller's callback something the script can await. The document is held by a
    // guarded pointer, so one closed before the script goes on reads as null.
    CheckWaits::Continuation<QPointer<Document>> opening;
    controller->openDocument(protectedFile, true, [opened = opening.callback()](Document *document, const auto &) { opened(document); });
    const QPointer<Document> opened = co_await opening;
    // Null both when nothing was opened and when the document is of another type, so one test
    // covers the two.
    auto *locked = qobject_cast<TavixDocument *>(opened.data());
    if (!locked)
        check.stop(QStringLiteral("locked_open failed"));
    // A second check that reads the protected file, while `check` keeps its own file and goes on
    // taking the report's lines.
    EditingCheck lockedFile = check;
    lockedFile.file = protectedFile;
    const std::optional<QByteArray> before = lockedFile.read();
    const QString lockedCompressed = check.beside(QStringLiteral("locked-compressed.pdf"));
    const QString lockedProtected = check.beside(QStringLiteral("locked-protected.pdf"));
    const TavixDocument::Report compressingLocked = locked->compressedCopy(lockedCompressed);
    const std::optional<QString> protectingLocked = locked->protectedCopy(lockedProtected, lockedPassword);
    const QString refusal = QStringLiteral("This PDF is protected");
    // Both commands must refuse for the same reason, one in its detail and the other in its
    // message; a single refusal reports false.
    const bool refused = compressingLocked.detail.startsWith(refusal) && protectingLocked && protectingLocked->startsWith(refusal);
    const bool noneWritten = !QFileInfo::exists(lockedCompressed) && !QFileInfo::exists(lockedProtected);
    // A read that fails proves nothing, before or after.
    const std::optional<QByteArray> after = lockedFile.read();
    check.add(QStringLiteral("locked_refused ") + CheckFrame::truth(refused) + QStringLiteral(" none_written ")
              + CheckFrame::truth(noneWritten) + QStringLiteral(" unchanged ") + CheckFrame::truth(before && after && *before == *after));
    check.stop(QStringLiteral("done"));
}

} // namespace

// Tells whether the helper in use is the same file as the first qpdf found on the PATH. Both paths
// are resolved through symbolic links, so a link and its target count as one.
bool helperInApp()
{
    const std::optional<QString> helper = QPDF::helper();
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    if (!helper || onPath.isEmpty())
        return false;
    const QString used = QFileInfo(*helper).canonicalFilePath();
    // The canonical path of a file that does not exist is empty, so without the first test two
    // missing files would count as the same.
    return !used.isEmpty() && used == QFileInfo(onPath).canonicalFilePath();
}

void run(TavixDocument &document, const QString &out, const QString &donor)
{
    script(EditingCheck(out, 90), QPointer<TavixDocument>(&document), donor);
}

} // namespace QPDFCheck
