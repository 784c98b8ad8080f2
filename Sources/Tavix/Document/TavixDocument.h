#pragma once
// The document of one open PDF: reads the file, makes the one window that shows it, saves it with
// its annotations (asking first before it writes into a signed file) and tears down with its window.

#include "Commands/PageTools.h"

#include <App/Document.h>
#include <Foundation/FileIdentity.h>
#include <Pdf/PdfDocument.h>

#include <QMap>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

class DocumentModel;
class DocumentToolbar;
class ExportFields;
class QFileDialog;
class QFileSystemWatcher;
struct RedactOutcome;
namespace QCoro { template <typename T> class Task; }
namespace TextRecognition { struct Swap; struct Outcome; }

class TavixDocument : public Document {
    Q_OBJECT
public:
    explicit TavixDocument(QObject *parent = nullptr);
    ~TavixDocument() override;

    std::optional<PdfDocument> pdf;
    std::unique_ptr<DocumentModel> model;
    // The window's toolbar controller, kept for the window's life.
    std::unique_ptr<DocumentToolbar> toolbar;
    // The user agreed to write into this signed file; never reset.
    bool allowSigned = false;
    // A command is rewriting the file: menu items are disabled, the window does not close.
    bool recognizing = false;
    // The stash file of a planted file-swap undo; deleted at close.
    std::optional<QString> stash;

    void read(const QString &path) override;
    void makeWindowControllers() override;
    void write(const QString &path) override;
    void save(const QString &path, SaveOperation operation, const Completion &completion) override;
    // Reverting to the saved file is not offered.
    void revertToSaved() {}

    // Other programs and the file (Document/FileChanges.cpp). The file is remembered as it was
    // read or last written, and so is the file the engine reads from (which a save by rename
    // leaves in place, but a change in place does not).
    enum class FileChange {
        none,
        // The file is no longer what this window read or wrote (replaced, changed or deleted);
        // what the window reads from is as it was, so it can still write its whole document.
        replaced,
        // What the window reads from changed under it: its document can no longer be written.
        inPlace,
    };
    // `quick` decides from what the file system tells (inode, size, time) without reading the file,
    // for the watch, which runs on every change in the file's folder.
    FileChange fileChange(bool quick = false) const;
    // What the window is about to do with the file: Save may write over another program's file
    // when the window can write its whole document; the other commands only stop.
    enum class FileUse { save, saveElsewhere, command };
    // Runs `proceed` when the file is as this window knows it (for saveElsewhere: when the window
    // can still write its document). Otherwise asks "The file has been changed by another
    // application." with Revert (when the file opens), Cancel, and Save Anyway where writing is
    // safe; `proceed` runs on Save Anyway, `stopped` on Cancel and Revert.
    void whenFileUnchanged(FileUse use, const std::function<void()> &proceed, const std::function<void()> &stopped = {});
    // Closes the window and opens the file again as it is now, on the same page.
    void revert();
    // Watches the file (and its folder, where saves by rename and deletes show) and has the window
    // say when another program changed it.
    void watchFile();
    void close() override;
    void commitEditing() override;
    bool isBusy() const override { return recognizing; }
    bool validate(QAction *item) override;

    // Redaction marks (Commands/RedactTools.cpp). They live in the page view only: marking never
    // makes the document edited and nothing of it is saved. Without a window model each does
    // nothing and answers 0 or false. Rectangles are in page space, pages 0-based.
    // Merges rectangles as marks, skipping those inside a mark of their page; answers how many were added.
    int addRedactions(const QMap<int, QList<QRectF>> &rects, bool area);
    int markSelection();
    int markWholePage();
    // The rectangle clipped to the page's crop box, when 3 points or more each way.
    int markArea(const QRectF &rect, int page);
    bool removeMark(int page, int index);
    void clearRedactions();
    int redactionCount() const;
    // Makes, checks and writes the redacted copy at `target` from the file's bytes on disk; the
    // engine runs off the GUI thread and `done` gets the outcome on it later (a refusal at once).
    // `done` is not called once the document is gone; the copy is still written.
    void redactedCopy(const QString &target, const std::function<void(const RedactOutcome &outcome)> &done);
    // The Redact menu's commands.
    void markSelectionForRedaction();
    void markPageForRedaction();
    void markAreaForRedaction();
    void clearRedactionMarks();
    void markEveryOccurrence();
    void saveRedactedCopy();

    // A window-modal save panel for a new PDF named after the document (its file's name without the
    // extension, else its display name, else "Untitled") followed by `suffix`, with `accessory`
    // (when given) below the panel's own fields. The caller opens it; it deletes itself on close.

    // The one alert of the document commands: a sheet on the window, else application-modal.
    void inform(const QString &title, const QString &text);
    // Whether `path` names the document's own file: the same file on disk (device and inode), else
    // the same path once symbolic links are resolved.
    bool isThisFile(const QString &path) const;

    // File rewrites (Commands/). `make` turns the base bytes (the document as it stands) into the
    // new file; `check` throws when the new bytes (first) are not what the base (second) should give.
    using Make = std::function<QByteArray(const QByteArray &base)>;
    using Check = std::function<void(const QByteArray &rewritten, const QByteArray &base)>;
    QCoro::Task<PageTools::Outcome> rewritePages(QString name, int landOn, Make make, Check check);
    // Closes `closing` and opens its file again as a new document that offers `swap` (when given);
    // nullptr when the file did not open; then the stashed bytes are kept beside the file, at
    // `*kept`. `landOn` is 1-based; none keeps the closing window's page.
    static QCoro::Task<TavixDocument *> reopen(TavixDocument *closing, std::optional<TextRecognition::Swap> swap,
                                               std::optional<int> landOn, std::optional<QString> *kept = nullptr);
    // A failed reopen's message, naming the copy kept beside the file.
    static QString notReopened(const QString &message, const std::optional<QString> &kept);
    // Offers the swap as this document's Undo (or Redo) and marks the document unchanged.
    void plant(const TextRecognition::Swap &swap);
    // The undo handler: performs the swap on a later turn and reports a failure.
    void start(const TextRecognition::Swap &swap);
    // Writes the stashed bytes back and reopens; the message when it did not.
    QCoro::Task<std::optional<QString>> perform(TextRecognition::Swap swap);

    // Page commands (Commands/).
    static QList<PageTree::Item> planInsertingBlank(int at, bool before, const PdfDocument &pdf);
    QCoro::Task<PageTools::Outcome> changePages(QList<PageTree::Item> plan, QString name, int landOn);
    // Asks before a signed file is changed, then runs the work and shows its failure.
    void changeChecked(std::function<QCoro::Task<PageTools::Outcome>()> work);
    void deletePage();
    void movePage(int tag);
    // Turns the current page a quarter left (tag 0) or right; the file is not rewritten.
    void rotatePage(int tag);
    // A page thumbnail dropped on another one (0-based indices).
    void dropPage(int from, int onto);
    void insertBlankPage(int tag);
    void extractPages();
    // Writes the pages (0-based, in this order) to a new file; the message when it could not.
    std::optional<QString> extractPages(const QList<int> &pages, const QString &to);

    // Copies and inserted pages through qpdf, the flattened copy (Commands/).
    void saveCompressedCopy();
    void saveProtectedCopy();
    void insertPagesFromFile();
    void saveFlattenedCopy();
    struct Report {
        QString title;
        QString detail;
    };
    Report compressedCopy(const QString &to);
    std::optional<QString> protectedCopy(const QString &to, const QString &password);
    std::optional<QString> flattenedCopy(const QString &to);
    // Why no copy may be written to `to`, or none.
    std::optional<QString> copyRefusal(const QString &to);
    // The document as it stands: the file's bytes when unchanged, else a save. Throws.
    QByteArray bytesForCopy();
    // `pages` (0-based) of the PDF at `donor` put in at index `at`.
    QCoro::Task<PageTools::Outcome> insertPages(QString donor, QList<int> pages, int at);

    // Recognize Text (Commands/): the pages of `pdf` that need text, the command with its
    // question, the recognition with its progress sheet and swap, and the report of an outcome.
    QList<int> scannedPages(const PdfDocument &pdf) const;
    void recognizeText();
    QCoro::Task<TextRecognition::Outcome> recognizeText(QList<int> pages);
    void report(const TextRecognition::Outcome &outcome);
    // The question before recognising; `signedFile` adds its paragraph.
    QString recognizeQuestion(int pages, bool signedFile, QString *text) const;

    // The two exports (Document/ExportNotes.cpp, Document/ExportAudio.cpp). Export Annotations asks
    // for the note's file under a save dialog with the paper's details; writeNotes writes the
    // note there and, when asked, the BibTeX entry beside it (an existing one only after a question).
    void exportAnnotations();
    void writeNotes(const QString &path, const ExportFields &fields);
    // Export Audio asks for the file and hands it to the Read-mode session; while an export runs it
    // cancels it instead.
    void exportAudio();
    // A file that could not be written, shown as a sheet on the window.
    void presentError(const QString &path, const QString &detail);

    bool respondsTo(const QByteArray &action) const override;
    void perform(const QByteArray &action, QAction *item) override;

    // The window's content size when no frame was kept, and the name its frame is kept under.
    static constexpr QSize contentSize{900, 1000};
    static inline const QString frameName = QStringLiteral("TavixDocument");

private:
    // The file's name without its extension, else the display name, else "Untitled".
    QString stem() const;
    // "Report compressed.pdf" for the file Report.pdf and the suffix "compressed".
    QString copyName(const QString &suffix) const;
    void change(const QString &name, int landOn, const QList<PageTree::Item> &plan);
    // Save once the file was found unchanged (or the user chose to write over it): the question
    // before writing into a signed file, then the write.
    void saveChecked(const QString &path, SaveOperation operation, bool elsewhere, const Completion &completion);
    static bool answersCommand(const QByteArray &action);
    // The window's commands into its model and page view (Document/DocumentActions.cpp).
    static bool answersWindowAction(const QByteArray &action);
    void performWindowAction(const QByteArray &action, QAction *item);
    bool validateWindowAction(QAction *item);
    // Reading aloud and the reading choices (Document/ReadingActions.cpp).
    static bool answersReading(const QByteArray &action);
    void performReading(const QByteArray &action, QAction *item);
    bool validateReading(QAction *item);
    // The Redact menu's actions (Commands/RedactMarks.cpp).
    static bool answersRedaction(const QByteArray &action);
    void performRedaction(const QByteArray &action);
    bool validateRedaction(QAction *item);
    void performCommand(const QByteArray &action, QAction *item);
    bool validateCommand(QAction *item) const;

    // Signing is allowed for the one write under way (Save As to another file).
    bool m_signedAllowedForWrite = false;
    // The file as read or last written, and what the engine reads from as it was read.
    std::optional<Files::Identity> m_known;
    std::optional<Files::Identity> m_source;
    QFileSystemWatcher *m_watch = nullptr;
};
