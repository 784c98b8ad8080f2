// The annotate check's comments-panel step and its export checks: the note, the BibTeX entry and
// the fields under the export's save dialog, with their picture when TAVIX_EXPORT_SNAPSHOT asks.

#include "AnnotateCheck.h"

#include "AnnotateScript.h"
#include "CheckWaits.h"
#include "Annotate/AnnotatingPDFView.h"
#include "Annotate/CommentsModel.h"
#include "Document/ExportFields.h"

#include <Foundation/Clock.h>
#include <Pdf/PdfFailure.h>
#include <TavixAnnotate/AnnotationEditor.h>
#include <TavixAnnotate/AnnotationExport.h>
#include <TavixAnnotate/CheckAnnotations.h>
#include <TavixAnnotate/CommentList.h>

#include <QCoro/QCoroTask>
#include <QFileInfo>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QPixmap>

namespace AnnotateCheck {

namespace {

// The first listed row of the annotation; none when it is not listed.
std::optional<CommentRow> rowOf(const CommentsModel &panel, const PdfAnnotationObject &annotation)
{
    // Object numbers decide the match, and the row comes back as a copy, so it stays usable after
    // the panel's list has changed.
    for (const CommentSection &section : panel.sections())
        for (const CommentRow &row : section.rows)
            if (row.annotation.objectNumber() == annotation.objectNumber())
                return row;
    return std::nullopt;
}

// How much wider the window's content is than the page view: the room the panel took.
int panelRoom(const DocumentModel &model)
{
    const AnnotatingPDFView *view = model.pdfView();
    // A view without a parent counts as no room at all. A missing window makes the result
    // negative. Both fall under the caller's limit of 200 and read as a panel that was not laid
    // out.
    if (!view->parentWidget())
        return 0;
    const QMainWindow *window = qobject_cast<QMainWindow *>(model.window.data());
    const QWidget *content = window ? window->centralWidget() : nullptr;
    return (content ? content->width() : 0) - view->width();
}

// The annotation's text. A failed read gives an empty string, which callers cannot tell from an
// annotation without text.
QString contentsOf(const PdfAnnotationObject &annotation)
{
    try {
        return annotation.read().contents;
    } catch (const PdfFailure &) {
        return {};
    }
}

// The fields' picture at their fitting size, as PNG; nothing is written when there is none.
void snapshot(ExportFields &fields, const QString &path)
{
    fields.resize(fields.sizeHint());
    // The fields may never have been on screen, so the layout is activated by hand; otherwise the
    // grab could show widgets at stale positions.
    if (QLayout *layout = fields.layout())
        layout->activate();
    const QPixmap picture = fields.grab();
    if (!picture.isNull())
        picture.save(path, "PNG");
}

} // namespace

// Walks the panel through picking, replying, deleting, editing and following the page's selection.
// The answer is "ok" or the name of the first step that failed. Later steps build on earlier ones:
// the row count taken near the start is the measure for both the reply and its removal.
QCoro::Task<QString> drivePanel(DocumentModel &model, PdfAnnotationObject note)
{
    // The model can go away during the sleep, so it is reached again through this guard and not
    // through the parameter.
    const QPointer<DocumentModel> watched(&model);
    model.setCommentsShown(true);
    const auto laidOut = CheckWaits::sleep(0.15);
    co_await laidOut;
    CommentsModel *panel = watched ? watched->comments() : nullptr;
    if (!panel)
        co_return QStringLiteral("no_model");
    // Nothing below waits, so this reference and the ones taken from it are used without another
    // look at the guard.
    DocumentModel &shown = *watched;
    AnnotationEditor &editor = panel->editor();
    const AnnotationThreads &threads = editor.threads();
    if (!threads.hidesReplies())
        co_return QStringLiteral("replies_not_hidden_flag");
    const QList<PdfAnnotationObject> replies = threads.thread(note);
    if (replies.isEmpty() || AnnotationThreads::isShown(replies.first()))
        co_return QStringLiteral("reply_still_on_page");
    // With content 1200 wide and a view of 950 the room is 250, which passes; 200 or less ends the
    // step.
    if (const int room = panelRoom(shown); room <= 200)
        co_return QStringLiteral("panel_not_laid_out ") + QString::number(room);
    const int rows = int(panel->rows().size());
    // One reply asks for at least three rows, two replies for four.
    if (rows < replies.size() + 2)
        co_return QStringLiteral("rows ") + QString::number(rows);

    AnnotatingPDFView &view = *shown.pdfView();
    // A hidden reply has nothing on the page to select, so picking its row must select the note it
    // answers.
    panel->setSelected(replies.first().objectNumber());
    const std::optional<PdfAnnotationObject> root = view.selected();
    if (!root || root->objectNumber() != note.objectNumber())
        co_return QStringLiteral("pick_did_not_select_root");

    if (!panel->selectedRow())
        co_return QStringLiteral("reply_failed");
    // A copy, because selectedRow() gives a pointer and the reply changes both the list and the
    // selection.
    const CommentRow picked = *panel->selectedRow();
    if (!panel->reply(picked, QStringLiteral("Tavix panel reply")))
        co_return QStringLiteral("reply_failed");
    const CommentRow *answered = panel->selectedRow();
    // The new reply must be the selected row, one level below the picked one: 5 rows become 6, and
    // a picked depth of 1 gives 2.
    if (int(panel->rows().size()) != rows + 1 || !answered || answered->depth != picked.depth + 1)
        co_return QStringLiteral("reply_row");

    // Copied out of its row before the removal takes that row away.
    const PdfAnnotationObject made = answered->annotation;
    // The order matters: permission is asked first, then the removal happens, and only then are
    // the restored row count and the empty selection looked at.
    if (!threads.canRemove(made) || !editor.remove(made) || int(panel->rows().size()) != rows || panel->selected())
        co_return QStringLiteral("delete_row");

    const std::optional<CommentRow> noteRow = rowOf(*panel, note);
    if (!noteRow)
        co_return QStringLiteral("no_note_row");
    // Kept so that the note gets its own text back once the edit has been seen in the list.
    const QString kept = contentsOf(note);
    const QString edit = QStringLiteral("Tavix panel edit");
    editor.setText(edit, noteRow->annotation);
    // Looked up again, since the earlier row is a copy that still holds the text from before the
    // edit.
    const std::optional<CommentRow> edited = rowOf(*panel, note);
    if (!edited || edited->text != edit)
        co_return QStringLiteral("edit_not_listed");
    editor.setText(kept, noteRow->annotation);

    // Now the other direction: the page view changes its selection and the panel has to follow,
    // first to nothing, then to the note.
    view.select(std::nullopt, true);
    if (panel->selected())
        co_return QStringLiteral("page_deselect_not_followed");
    view.select(note, true);
    if (panel->selected() != note.objectNumber())
        co_return QStringLiteral("page_select_not_followed");
    view.select(std::nullopt, true);
    log(QStringLiteral("panel: rows %1 sections %2").arg(rows).arg(panel->sections().size()));
    co_return QStringLiteral("ok");
}

// Uses the document and the model without asking gone(), so the caller must know that both are
// there. No step waits, and each verdict becomes a report line without stopping the next.
void Script::exports()
{
    const QString fileName = document->filePath().isEmpty() ? QStringLiteral("x.pdf") : QFileInfo(document->filePath()).fileName();
    const AnnotationEditor &editor = model->editor();
    const auto paper = [&] { return AnnotationExport::info(model->pdf, fileName, std::nullopt, Clock::real()); };

    const QString note = AnnotationExport::markdown(CommentList::sections(editor, QString()), paper());
    int items = 0;
    // Adds one for each line that opens a bold list item; three threads must give exactly three
    // such lines.
    for (const QString &text : note.split(u'\n', Qt::SkipEmptyParts))
        items += text.startsWith(QLatin1String("- **"));
    const int threads = CommentList::threadCount(editor);
    const bool noteOk = items == threads && note.contains(CheckAnnotations::noteText) && note.contains(QLatin1String("citekey: "));

    const PaperInfo info = paper();
    const QString keyLine = QStringLiteral("citekey: \"") + info.citeKey + QStringLiteral("\"\n");
    // Both outputs must spell the key alike: for smith2020 the note holds citekey: "smith2020" and
    // the entry opens with @misc{smith2020, on its first line.
    const bool keyMatches = note.contains(keyLine)
        && AnnotationExport::bibtex(info).startsWith(QStringLiteral("@misc{") + info.citeKey + QStringLiteral(",\n"));
    line(QStringLiteral("bib_key_matches ") + truth(keyMatches));

    ExportFields typed(info);
    typed.title->setText(QStringLiteral("Edited Check Title"));
    // The semicolon separates the authors, because a comma already occurs inside the first name;
    // the entry must join them with "and".
    typed.authors->setText(QStringLiteral("Vantry, M.; Tamsin Orrery"));
    typed.followKey();
    const PaperInfo edited = typed.info();
    const QString editedNote = AnnotationExport::markdown(CommentList::sections(editor, QString()), edited);
    const QString entry = AnnotationExport::bibtex(edited);
    // The fitting width must lie from 301 to 599, measured with the edited text in the fields.
    const int width = typed.sizeHint().width();
    line(QStringLiteral("export_fields ")
         + truth(editedNote.contains(QLatin1String("title: \"Edited Check Title\""))
                 && entry.contains(QLatin1String("author = {Vantry, M. and Tamsin Orrery}"))
                 && entry.startsWith(QStringLiteral("@misc{") + edited.citeKey + u',')
                 && edited.citeKey.startsWith(QLatin1String("vantry")) && typed.key->text() == edited.citeKey && width > 300
                 && width < 600));

    ExportFields own(info);
    // A key typed by hand must survive followKey() even though the title changes after it.
    own.key->setText(QStringLiteral("mylibrary2024"));
    own.title->setText(QStringLiteral("Another Title"));
    own.followKey();
    line(QStringLiteral("export_typed_key ")
         + truth(own.key->text() == QLatin1String("mylibrary2024") && own.info().citeKey == QLatin1String("mylibrary2024")));

    if (qEnvironmentVariableIsSet("TAVIX_EXPORT_SNAPSHOT"))
        snapshot(typed, qEnvironmentVariable("TAVIX_EXPORT_SNAPSHOT"));
    // A failure prints the counts even when they agree: "items 3 of 3" means that the check's note
    // text or the citekey line is missing.
    line(QStringLiteral("export ")
         + (noteOk ? QStringLiteral("ok") : QStringLiteral("items %1 of %2").arg(items).arg(threads)));
}

} // namespace AnnotateCheck
