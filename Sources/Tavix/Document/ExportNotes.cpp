// Export Annotations: the document's comments as a Markdown note, and the paper's BibTeX entry
// beside it, written where the user chose.

#include "DocumentModel.h"
#include "ExportFields.h"
#include "TavixDocument.h"

#include "Commands/SavePanel.h"

#include <App/DocumentController.h>
#include <Foundation/Clock.h>
#include <Foundation/Defaults.h>
#include <Foundation/Files.h>
#include <TavixAnnotate/AnnotationExport.h>
#include <TavixAnnotate/CommentList.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace {

Defaults &defaults() { return DocumentController::shared()->defaults(); }

} // namespace

void TavixDocument::exportAnnotations()
{
    QWidget *window = sheetWindow();
    if (!model || !window)
        return;
    // The name falls back from the file's own to the display name and then to a fixed one, so the
    // suggested name and the paper's details never start from an empty string.
    QString fileName = QFileInfo(filePath()).fileName();
    if (fileName.isEmpty())
        fileName = displayName();
    if (fileName.isEmpty())
        fileName = QStringLiteral("Untitled.pdf");
    QFileDialog *dialog =
        SavePanel::make(window, QFileInfo(filePath()).absolutePath(), AnnotationExport::suggestedName(fileName),
                        QStringLiteral("Markdown (*.md)"), QStringLiteral("md"));
    // The dialog is the parent of the fields. The callback below holds them by plain pointer, so
    // they must still be alive when it runs; only the document is guarded.
    auto *fields = new ExportFields(AnnotationExport::info(model->pdf, fileName, std::nullopt, Clock::real()),
                                    &defaults(), dialog);
    fields->setObjectName(QStringLiteral("exportFields"));
    SavePanel::addRow(dialog, fields);
    const QPointer<TavixDocument> self(this);
    SavePanel::show(dialog, this, QStringLiteral("md"), [self, fields](const QString &path) {
        if (self)
            self->writeNotes(path, *fields);
    });
}

// Writes the note first and the BibTeX entry second. If the note fails, the error is shown and no
// entry is tried, so an entry is never written for a note that was not saved.
void TavixDocument::writeNotes(const QString &path, const ExportFields &fields)
{
    if (!model)
        return;
    const PaperInfo info = fields.info();
    const QString note = AnnotationExport::markdown(CommentList::sections(model->editor(), QString()), info);
    const bool withEntry = fields.bib->isChecked();
    // Stored before anything is written, so the next form starts from this choice even when the
    // save fails.
    defaults().set(ExportFields::bibKey, withEntry);
    QString error;
    if (!Files::replaceAtomically(path, note.toUtf8(), &error)) {
        presentError(path, error);
        return;
    }
    if (!withEntry)
        return;
    const QString bib = AnnotationExport::bibURL(path);
    const QByteArray entry = AnnotationExport::bibtex(info).toUtf8();
    const QPointer<TavixDocument> self(this);
    // Holds copies of the path and the bytes, because it may run from the question box after this
    // method has returned and the fields are gone. The entry is written even if the document has
    // closed meanwhile; only the error message needs it.
    const auto writeEntry = [self, bib, entry] {
        QString error;
        if (!Files::replaceAtomically(bib, entry, &error) && self)
            self->presentError(bib, error);
    };
    // exists() follows links, so a link whose target is missing looks like a free name. The second
    // test sends that case to the question too.
    if (!QFileInfo(bib).exists() && !QFileInfo(bib).isSymLink()) {
        writeEntry();
        return;
    }
    // A bibliography of the user's own may stand there: it is replaced only when they say so.
    auto *box = new QMessageBox(QMessageBox::Warning, QString(),
                                QStringLiteral("“%1” already exists beside the note. Do you want to replace it with "
                                               "the paper's BibTeX entry?")
                                    .arg(QFileInfo(bib).fileName()),
                                QMessageBox::NoButton, sheetWindow());
    box->setInformativeText(QStringLiteral("The note was saved. If you keep the file, no entry is written."));
    QPushButton *replace = box->addButton(QStringLiteral("Replace"), QMessageBox::DestructiveRole);
    box->setDefaultButton(box->addButton(QStringLiteral("Keep It"), QMessageBox::RejectRole));
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Only a click on Replace writes the entry. Keep It, or closing the box in another way, leaves
    // the file as it stands.
    connect(box, &QMessageBox::finished, this, [box, replace, writeEntry] {
        if (box->clickedButton() == replace)
            writeEntry();
    });
    box->open();
}

// Returns at once: the box is modal to its window only, and deletes itself when closed.
void TavixDocument::presentError(const QString &path, const QString &detail)
{
    auto *box = new QMessageBox(QMessageBox::Warning, QString(),
                                QStringLiteral("The file “%1” could not be saved.").arg(QFileInfo(path).fileName()),
                                QMessageBox::Ok, sheetWindow());
    box->setInformativeText(detail);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
