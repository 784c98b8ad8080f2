// The annotate check's frame and its script in order, with the replies to notes, saving and the
// look at the replies once the comments panel is closed.

#include "AnnotateCheck.h"

#include "AnnotateScript.h"
#include "CheckFrame.h"
#include "CheckWaits.h"

#include <App/DocumentFailure.h>
#include <App/UndoManager.h>
#include <Pdf/PdfFailure.h>
#include <Pdf/PdfPage.h>
#include <TavixAnnotate/AnnotationEditor.h>
#include <TavixAnnotate/AnnotationSaver.h>
#include <TavixAnnotate/CheckAnnotations.h>

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QFileInfo>

#include <algorithm>

#include <unistd.h>

namespace AnnotateCheck {

void log(const QString &message)
{
    const QByteArray bytes = (QStringLiteral("annotate-check: ") + message + u'\n').toUtf8();
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, bytes.constData(), size_t(bytes.size()));
}

int status(const QStringList &lines, bool written)
{
    if (!written)
        return 2;
    const QString last = lines.isEmpty() ? QString() : lines.last();
    const bool normal = last.startsWith(QLatin1String("panel_closed_replies_shown "))
        || last.startsWith(QLatin1String("signed_result "));
    return normal ? 0 : 1;
}

void countOff(int status)
{
    worst = std::max(worst, status);
    if (--remaining > 0)
        return;
    if (end)
        end(worst);
    else
        ::_exit(worst);
}

void finish(const QString &file, const QStringList &lines)
{
    bool written = false;
    if (file.isEmpty())
        log(QStringLiteral("no report: the document has no file (") + lines.value(lines.size() - 1) + u')');
    else
        written = CheckFrame::write(file + QStringLiteral(".check"), CheckFrame::reportText(lines), CheckFrame::Write::plain);
    countOff(status(lines, written));
}

void Script::finish()
{
    letGoFront();
    AnnotateCheck::finish(document ? document->filePath() : file, lines);
}

QCoro::Task<> Script::run()
{
    const auto settle = CheckWaits::sleep(0.5);
    co_await settle;
    log(QStringLiteral("start ") + name);
    if (gone())
        co_return finish();

    // Step A, through the editor.
    std::optional<PdfPage> page;
    try {
        if (model->pdf.pageCount() > 0 && document->undoManager())
            page = model->pdf.page(0);
    } catch (const PdfFailure &) {
    }
    if (!page) {
        lines = QStringList{QStringLiteral("error no page")};
        co_return finish();
    }
    const CheckAnnotations::Made first = CheckAnnotations::make(model->editor(), *page);
    note = first.note;
    made = first.count;
    replyToOther(*page);

    auto turn = takeFront();
    co_await std::move(turn);
    if (gone())
        co_return finish();
    const int viewMade = drive(*model, *page);
    line(QStringLiteral("view_made ") + QString::number(viewMade));
    made += viewMade;
    const auto shown = CheckWaits::sleep(0.1);
    co_await shown;
    if (gone())
        co_return finish();

    auto narrowing = toolbar();
    co_await std::move(narrowing);
    if (gone())
        co_return finish();
    undoRedo();

    auto panel = drivePanel(*model, *note);
    const QString result = co_await std::move(panel);
    line(QStringLiteral("panel ") + result);
    letGoFront();
    if (gone())
        co_return finish();

    exports();
    auto saving = save();
    if (!co_await std::move(saving))
        co_return;
    afterPanel();
    finish();
}

void Script::replyToOther(const PdfPage &page)
{
    AnnotationEditor &editor = model->editor();
    for (const PdfAnnotationObject &comment : editor.comments()) {
        if (comment.objectNumber() == note->objectNumber() || editor.root(comment).objectNumber() != comment.objectNumber())
            continue;
        try {
            if (comment.read().contents.isEmpty() || comment.page() != page.index())
                continue;
        } catch (const PdfFailure &) {
            continue;
        }
        const bool replied = editor.reply(comment, QStringLiteral("Tavix check reply to another app")).has_value();
        made += replied;
        line(QStringLiteral("another_app_reply ") + (replied ? u'1' : u'0'));
        return;
    }
}

namespace {

// The sentence of the saver's refusal to write into a signed file, as the document reports it.
bool signedRefusal(const DocumentFailure &failure)
{
    return failure.kind == DocumentFailure::Kind::cannotWrite
        && failure.detail == AnnotationSaver::describe({AnnotationSaver::Failure::Kind::signedFile, {}}).failureReason;
}

// A window-modal question shows on the window.
bool hasSheet(const QWidget *window)
{
    if (!window)
        return false;
    const QList<QDialog *> dialogs = window->findChildren<QDialog *>();
    return std::any_of(dialogs.begin(), dialogs.end(),
                       [](const QDialog *d) { return d->isVisible() && d->windowModality() == Qt::WindowModal; });
}

} // namespace

QCoro::Task<std::optional<QString>> Script::saveOnce()
{
    CheckWaits::Continuation<std::optional<DocumentFailure>> saved;
    document->save(document->filePath(), Document::SaveOperation::save, saved.callback());
    const std::optional<DocumentFailure> failure = co_await saved;
    co_return failure ? std::optional<QString>(failure->description()) : std::nullopt;
}

QCoro::Task<bool> Script::save()
{
    line(QStringLiteral("edited_before_save ") + truth(document->isEdited()));
    const QString target = document->filePath();
    if (target.isEmpty()) {
        line(QStringLiteral("error no file"));
        finish();
        co_return false;
    }
    if (!model->url.isEmpty() && AnnotationSaver::isSigned(model->url)) {
        QString result = QStringLiteral("saved (wrong)");
        try {
            document->write(target);
        } catch (const DocumentFailure &failure) {
            result = signedRefusal(failure) ? QStringLiteral("refused") : failure.description();
        }
        line(QStringLiteral("signed_result ") + result);
        finish();
        co_return false;
    }

    const QString shownName = QFileInfo(target).fileName();
    log(QStringLiteral("saving ") + shownName + QStringLiteral(" sheet=") + truth(hasSheet(model->window)));
    auto first = saveOnce();
    const std::optional<QString> firstError = co_await std::move(first);
    log(QStringLiteral("saved ") + shownName);
    if (gone()) {
        finish();
        co_return false;
    }
    line(QStringLiteral("save_result ") + firstError.value_or(QStringLiteral("ok")));
    line(QStringLiteral("edited_after_save ") + truth(document->isEdited()));

    const bool replied = model->editor().reply(*note, QStringLiteral("Tavix check second reply")).has_value();
    auto second = saveOnce();
    const std::optional<QString> secondError = co_await std::move(second);
    if (gone()) {
        finish();
        co_return false;
    }
    line(QStringLiteral("second_save ") + (replied ? u'1' : u'0') + u' ' + secondError.value_or(QStringLiteral("ok")));
    co_return true;
}

void Script::afterPanel()
{
    model->setCommentsShown(false);
    const QList<PdfAnnotationObject> replies = model->editor().threads().thread(*note);
    const bool shown = std::all_of(replies.begin(), replies.end(), [](const PdfAnnotationObject &reply) {
        return AnnotationThreads::isShown(reply);
    });
    line(QStringLiteral("panel_closed_replies_shown ") + truth(shown));
}

namespace {

QCoro::Task<> start(std::shared_ptr<Script> script)
{
    auto running = script->run();
    co_await std::move(running);
}

} // namespace

void run(TavixDocument &document, DocumentModel &model)
{
    auto script = std::make_shared<Script>();
    script->document = &document;
    script->model = &model;
    script->file = document.filePath();
    script->name = script->file.isEmpty() ? QStringLiteral("?") : QFileInfo(script->file).fileName();
    log(QStringLiteral("run ") + script->name);
    start(script);
}

} // namespace AnnotateCheck
