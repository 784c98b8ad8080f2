/*
 * Gives the editing checks their common procedures: gathering report lines, reading the file under
 * test, stepping through undo and redo, and placing a note and finding it again. A step through
 * undo is expected to reopen the document, so it first sets a hook, then runs the command, and
 * goes on with the new document once the hook has fired. Document pointers held across such waits
 * are guarded, because a document may be deleted meanwhile. The report is shared with the
 * watchdog.
 */
#include "EditingCheck.h"

#include "Commands/TextRecognition.h"
#include "Document/DocumentModel.h"
#include "Document/TavixDocument.h"

#include <App/DocumentController.h>
#include <App/UndoManager.h>
#include <Pdf/PdfFailure.h>
#include <TavixAnnotate/AnnotationEditor.h>
#include <TavixAnnotate/AnnotationThreads.h>
#include <TavixAnnotate/CheckAnnotations.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QEvent>
#include <QFile>
#include <QTimer>

EditingCheck::EditingCheck(const QString &out, double watchdog)
    : m_report(std::make_shared<CheckReport>(CheckReport{out, CheckFrame::Write::plain, {}, {QStringLiteral("done")}}))
{
    // Captures the report and not this object, so the watchdog does not depend on how long the
    // check object lives.
    CheckFrame::watchdog(watchdog, m_report, [report = m_report] { report->finish(); });
}

void EditingCheck::add(const QString &line) const { m_report->lines.append(line); }

void EditingCheck::finish() const { m_report->finish(); }

void EditingCheck::stop(const QString &line) const
{
    add(line);
    finish();
}

// An existing empty file gives an empty array; none means an empty name, a file that did not open,
// or a failed read.
std::optional<QByteArray> EditingCheck::read() const
{
    QFile in(file);
    if (file.isEmpty() || !in.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = in.readAll();
    // Reading everything does not itself report a failure, so the error state is checked to keep
    // partial bytes from passing as the whole file.
    if (in.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

QString EditingCheck::beside(const QString &extension) const { return CheckFrame::artefact(m_report->out, extension); }

// Takes the bytes once, so the copy written and the array returned come from the same moment.
QByteArray EditingCheck::copyBeside(const QString &extension) const
{
    const QByteArray now = bytes();
    CheckFrame::write(beside(extension), now, CheckFrame::Write::plain);
    return now;
}

void EditingCheck::addWindows() const
{
    const DocumentController *controller = DocumentController::shared();
    add(QStringLiteral("windows ") + QString::number(controller ? controller->documents().size() : 0));
}

// Call it before the command that reopens. There is one hook for the process: it clears itself
// after one use, and a second call before then replaces the first.
CheckWaits::Continuation<QPointer<TavixDocument>> EditingCheck::nextReopen()
{
    CheckWaits::Continuation<QPointer<TavixDocument>> reopened;
    TextRecognition::afterReopen = [resume = reopened.callback()](TavixDocument *document) {
        // Clearing the hook destroys this lambda with its captures, so the callback is copied out
        // first.
        const auto give = resume;
        TextRecognition::afterReopen = nullptr;
        // The script goes on from the event loop, once the command that reopened has returned.
        QTimer::singleShot(0, QCoreApplication::instance(), [give, document = QPointer<TavixDocument>(document)] { give(document); });
    };
    return reopened;
}

QCoro::Task<QPointer<TavixDocument>> EditingCheck::step(Document *document, bool redo)
{
    // Set before undoing, as the document may be reopened before undo or redo returns.
    auto reopened = nextReopen();
    if (UndoManager *undo = document ? document->undoManager() : nullptr)
        redo ? undo->redo() : undo->undo();
    const QPointer<TavixDocument> next = co_await reopened;
    co_return next;
}

// Adds the refusal line when no document came back, or when one came without the model the caller
// needs. The name is held by value across the wait.
QCoro::Task<QPointer<TavixDocument>> EditingCheck::step(Document *document, bool redo, QString name, bool needsModel) const
{
    auto stepping = step(document, redo);
    const QPointer<TavixDocument> next = co_await std::move(stepping);
    if (!next || (needsModel && !next->model))
        stop(name + QStringLiteral(" refused"));
    co_return next;
}

// Waits for the document's open undo group to close, for up to 60 pauses of 0.05 seconds, 3
// seconds in all. Once no group is open, or the document has gone, the remaining passes do
// nothing.
QCoro::Task<> EditingCheck::settle(Document *document) const
{
    const QPointer<Document> watched(document);
    QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::User));
    const auto grouping = [&watched] {
        const UndoManager *undo = watched ? watched->undoManager() : nullptr;
        return undo && undo->groupingLevel() > 0;
    };
    for (int pass = 0; pass < 60; ++pass)
        if (grouping()) {
            const auto pause = CheckWaits::sleep(0.05);
            co_await pause;
        }
    if (grouping())
        add(QStringLiteral("undo group never closed"));
}

// Counts pages from 0. The note sits 40 units in from the left and 40 below the top of the crop
// box, with y growing upward: a box of 600 by 800 at the origin gives (40, 760).
void EditingCheck::comment(DocumentModel &model, int page) const
{
    if (page < 0 || page >= model.pdf.pageCount())
        stop(QStringLiteral("error no page"));
    const PdfPage on = model.pdf.page(page);
    const QRectF crop = on.cropBox();
    AnnotationEditor &editor = model.editor();
    editor.setAuthor(CheckAnnotations::author);
    const PdfAnnotationObject note = editor.note(QPointF(crop.x() + 40, crop.y() + crop.height() - 40), on, CheckAnnotations::noteText);
    const bool made = editor.reply(note, QStringLiteral("Tavix check reply")).has_value();
    add(QStringLiteral("reply_made ") + CheckFrame::truth(made));
}

// Recognises the note by its text alone and takes the first match, passing over annotations
// without a positive object number, which could not be looked up again.
std::optional<int> EditingCheck::testNote(DocumentModel &model, int page)
{
    if (page < 0 || page >= model.pdf.pageCount())
        return std::nullopt;
    for (const PdfAnnotation &annotation : model.pdf.page(page).annotations())
        if (annotation.contents == CheckAnnotations::noteText && annotation.objectNumber > 0)
            return annotation.objectNumber;
    return std::nullopt;
}

// Gives -1 when the note is missing or its thread cannot be read, which keeps a failure apart from
// any real size.
int EditingCheck::thread(DocumentModel &model, int page)
{
    const std::optional<int> note = testNote(model, page);
    if (!note)
        return -1;
    try {
        return int(model.editor().threads().thread(PdfAnnotationObject(model.pdf, *note)).size());
    } catch (const PdfFailure &) {
        return -1;
    }
}
