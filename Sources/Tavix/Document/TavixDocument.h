#pragma once
// The document of one open PDF: reads the file, makes the one window that shows it, saves it with
// its annotations (asking first before it writes into a signed file) and tears down with its window.

#include <App/Document.h>
#include <Pdf/PdfDocument.h>

#include <QMap>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

class DocumentModel;
struct RedactOutcome;

class TavixDocument : public Document {
    Q_OBJECT
public:
    explicit TavixDocument(QObject *parent = nullptr);
    ~TavixDocument() override;

    std::optional<PdfDocument> pdf;
    std::unique_ptr<DocumentModel> model;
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
    void close() override;
    bool isBusy() const override { return recognizing; }
    bool validate(QAction *item) override;

    bool respondsTo(const QByteArray &action) const override;
    void perform(const QByteArray &action, QAction *item) override;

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

    // The one alert of the document commands: a sheet on the window, else application-modal.
    void inform(const QString &title, const QString &text);
    // Whether `path` names the document's own file: the same file on disk (device and inode), else
    // the same path once symbolic links are resolved.
    bool isThisFile(const QString &path) const;

    // The window's content size when no frame was kept, and the name its frame is kept under.
    static constexpr QSize contentSize{900, 1000};
    static inline const QString frameName = QStringLiteral("TavixDocument");

private:
    // Signing is allowed for the one write under way (Save As to another file).
    bool m_signedAllowedForWrite = false;
};
