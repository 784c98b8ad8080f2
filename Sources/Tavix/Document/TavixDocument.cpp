/*
 * Joins a PDF file to its window: opens it, builds the model and views over it, writes the
 * annotations back and passes menu commands on. read comes first, since makeWindowControllers
 * needs the open PDF and a file path, and the model made there is what saving and the commands
 * work on. A save goes through whenFileUnchanged, then saveChecked, which asks about signed files,
 * then runSave. m_source and m_known record the file as this window knows it, so that changes by
 * other programs can be told from its own saves.
 */
#include "TavixDocument.h"

#include "Annotate/AnnotatingPDFView.h"
#include "App/LaunchOptions.h"
#include "Checks/WindowChecks.h"
#include "DocumentModel.h"
#include "ReadMode/BookSession.h"
#include "Window/DocumentToolbar.h"
#include "Window/DocumentWindow.h"
#include "Window/FindBar.h"

#include <App/DocumentController.h>
#include <App/DocumentMainWindow.h>
#include <App/MenuItem.h>
#include <App/UndoManager.h>
#include <Pdf/PdfFailure.h>
#include <PdfView/PdfView.h>
#include <TavixAnnotate/AnnotationSaver.h>
#include <TavixPDF/FormInfo.h>

#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

TavixDocument::TavixDocument(QObject *parent) : Document(parent) {}

TavixDocument::~TavixDocument() = default;

void TavixDocument::read(const QString &path)
{
    try {
        pdf = PdfDocument::open(path);
        // Both identities start out equal. m_source stays with what the PDF engine reads from,
        // while m_known is renewed by each successful save. The digest is put off, not taken
        // during opening.
        m_source = pdf->sourceIdentity(Files::Identity::Digest::later);
        m_known = m_source;
    } catch (const PdfFailure &failure) {
        throw DocumentFailure{DocumentFailure::Kind::unreadable, path, reasonOf(failure)};
    }
}

// Builds the model first, then the window around it, and last the parts that need both. Without an
// open PDF and a path it does nothing, and the model stays null.
void TavixDocument::makeWindowControllers()
{
    if (!pdf || filePath().isEmpty())
        return;
    DocumentController *controller = DocumentController::shared();
    model = std::make_unique<DocumentModel>(*pdf, filePath(), controller->defaults());
    const QPointer<TavixDocument> self(this);
    AnnotatingPDFView *view = model->pdfView();
    view->onFormChange = [self] {
        if (self)
            self->undoManager()->updateChangeCount(UndoManager::Change::Done);
    };
    view->watchTyping();
    model->onDropPage = [self](int from, int onto) {
        if (self)
            self->dropPage(from, onto);
    };
    LaunchOptions &launch = LaunchOptions::shared();
    const bool read = launch.autoplay || launch.read;
    // The launch options are shared by the whole process, so they are cleared once used; otherwise
    // each document opened later would start in the Read view too.
    launch.autoplay = launch.read = false;
    if (read)
        model->setMode(ViewMode::read);

    auto *window = new DocumentMainWindow(this, frameName, controller->defaults());
    // The menu bar is the tab group's (TavixDocumentController::makeMenuBar).
    window->setCentralWidget(new DocumentWindow(*model, window));
    toolbar = std::make_unique<DocumentToolbar>(*model);
    window->addToolBar(toolbar->toolbar());
    window->placeWindow(contentSize);
    addWindow(window);
    model->undoManager = undoManager();
    model->window = window;
    view->onAreaMarked = [this](int page, const QRectF &rect) { markArea(rect, page); };
    view->onRemoveMark = [this](int page, int index) { removeMark(page, index); };
    // Has to follow the assignment of model->window, because styleWindow returns at once while no
    // window is set.
    model->styleWindow();
    // Read and cleared in one step, so only the first document to get here is split.
    if (std::exchange(launch.split, false))
        model->toggleSplit();
    if (std::exchange(launch.original, false))
        model->toggleOriginal();
    // Called once for the path the document has now, then again whenever the path changes.
    watchFile();
    connect(this, &Document::filePathChanged, this, &TavixDocument::watchFile);
    WindowChecks::shared().start({this, model.get(), window, filePath()}, launch);
    view->setFocus();
}

// Writes the annotated PDF to path and turns each kind of failure it catches into a
// DocumentFailure for the caller. On success it also brings the form notice up to date.
void TavixDocument::write(const QString &path)
{
    if (!model)
        throw DocumentFailure{DocumentFailure::Kind::writeUnknown, path, {}};
    int damaged = 0;
    try {
        // A signed file may be written either because the user agreed, or because this one write
        // goes to a copy.
        damaged = AnnotationSaver::save(model->pdf, *model->threads(), path, allowSigned || m_signedAllowedForWrite, true);
    } catch (const AnnotationSaver::Failure &failure) {
        const AnnotationSaver::FailureTexts texts = AnnotationSaver::describe(failure);
        throw DocumentFailure{DocumentFailure::Kind::cannotWrite, path, texts.failureReason, texts.errorDescription,
                              texts.recoverySuggestion};
    } catch (const AnnotationSaver::FileError &error) {
        throw DocumentFailure{DocumentFailure::Kind::cannotWrite, path, error.detail, {}, {}};
    } catch (const PdfFailure &) {
        throw DocumentFailure{DocumentFailure::Kind::cannotWrite, path, QStringLiteral("the PDF could not be written"), {}, {}};
    }
    // A notice about damage done by this save takes precedence over what reading the file back
    // would say.
    if (const std::optional<QString> notice = FormInfo::notice(damaged)) {
        model->setFormNotice(notice);
        return;
    }
    // With no notice showing there is nothing to renew, which spares opening the file again. If
    // that opening fails, the old notice stays.
    if (!model->formNotice())
        return;
    // What the file just written holds decides the notice now.
    try {
        model->setFormNotice(FormInfo::notice(FormInfo::kind(PdfDocument::open(path))));
    } catch (const PdfFailure &) {
    }
}

// Returns before the outcome is known when a question has to be asked; completion, if given, then
// reports it, with cancelled when the user backs out.
void TavixDocument::save(const QString &path, SaveOperation operation, const Completion &completion)
{
    // Save As onto the document's own path counts as an ordinary save, so the questions about a
    // replaced or signed file still apply.
    const bool elsewhere = operation == SaveOperation::saveAs
                           && QFileInfo(path).absoluteFilePath() != QFileInfo(filePath()).absoluteFilePath();
    const QPointer<TavixDocument> self(this);
    // Once written, the file is what this window knows it to be.
    const Completion written = [self, path, completion](const std::optional<DocumentFailure> &failure) {
        if (self && !failure) {
            // Without this, the next check would take the window's own save for a change by
            // another program.
            self->m_known = Files::Identity::of(path);
            if (self->model)
                self->model->setFileChanged(false);
        }
        if (completion)
            completion(failure);
    };
    whenFileUnchanged(
        elsewhere ? FileUse::saveElsewhere : FileUse::save,
        [self, path, operation, elsewhere, written] {
            if (self)
                self->saveChecked(path, operation, elsewhere, written);
        },
        [path, completion] {
            if (completion)
                completion(DocumentFailure{DocumentFailure::Kind::cancelled, path, {}});
        });
}

// Runs once the file is known to be unchanged or the user has chosen to go on. It asks only before
// writing into a signed original.
void TavixDocument::saveChecked(const QString &path, SaveOperation operation, bool elsewhere, const Completion &completion)
{
    if (elsewhere) {
        // A copy elsewhere leaves the signed original as it is: nothing to ask.
        m_signedAllowedForWrite = true;
        runSave(path, operation, completion);
        // The permission lasts just for the call above, unlike allowSigned, which stays set after
        // the user agrees.
        m_signedAllowedForWrite = false;
        return;
    }
    QWidget *window = sheetWindow();
    // The file is examined for a signature only when nothing earlier settles the matter. With no
    // window to ask in, the save goes on, but write still tells the saver that signed files are
    // not allowed.
    if (allowSigned || !model || model->url.isEmpty() || !window || !AnnotationSaver::isSigned(model->url)) {
        runSave(path, operation, completion);
        return;
    }
    auto *box = new QMessageBox(window);
    box->setText(QStringLiteral("This PDF is signed."));
    box->setInformativeText(QStringLiteral("Saving your comments into it will make the signature stop verifying. "
                                           "Save As keeps the signed original and writes the comments to a copy."));
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->addButton(QStringLiteral("Save Anyway"), QMessageBox::AcceptRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<TavixDocument> self(this);
    connect(box, &QMessageBox::finished, this, [self, box, path, operation, completion] {
        if (!self)
            return;
        const QAbstractButton *answer = box->clickedButton();
        // The cast is needed because buttonRole takes a pointer to a non-const button; nothing is
        // changed through it.
        if (answer && box->buttonRole(const_cast<QAbstractButton *>(answer)) == QMessageBox::AcceptRole) {
            // Set before runSave because write reads it. While it stands, later saves skip the
            // question.
            self->allowSigned = true;
            self->runSave(path, operation, completion);
        } else if (completion) {
            completion(DocumentFailure{DocumentFailure::Kind::cancelled, path, {}});
        }
    });
    box->open();
}

void TavixDocument::close()
{
    if (model && model->session())
        model->session()->close();
    // A failed removal is ignored, so it cannot keep the document from closing.
    if (stash)
        QFile::remove(*stash);
    Document::close();
}

void TavixDocument::commitEditing()
{
    if (model)
        model->commitEditing();
}

// Has to name the same groups as perform and validate, or an action would be claimed and then fall
// through to the base class.
bool TavixDocument::respondsTo(const QByteArray &action) const
{
    return action == "performTextFinderAction:" || answersCommand(action) || answersRedaction(action)
           || answersWindowAction(action) || answersReading(action) || Document::respondsTo(action);
}

void TavixDocument::perform(const QByteArray &action, QAction *item)
{
    if (action == "performTextFinderAction:") {
        // The find bar opens in the first window of the document; without a model or a window the
        // action does nothing.
        if (model && !windows().isEmpty())
            FindBar::showIn(*model, windows().first());
    } else if (answersCommand(action))
        performCommand(action, item);
    else if (answersRedaction(action))
        performRedaction(action);
    else if (answersWindowAction(action))
        performWindowAction(action, item);
    else if (answersReading(action))
        performReading(action, item);
    else
        Document::perform(action, item);
}

bool TavixDocument::validate(QAction *item)
{
    // While recognizing is set, every item validated here is disabled, those of the base class
    // included.
    if (recognizing)
        return false;
    const QByteArray action = MenuItem::action(item);
    if (action == "performTextFinderAction:")
        return model != nullptr;
    if (answersCommand(action))
        return validateCommand(item);
    if (answersRedaction(action))
        return validateRedaction(item);
    if (answersWindowAction(action))
        return validateWindowAction(item);
    if (answersReading(action))
        return validateReading(item);
    return Document::validate(item);
}
