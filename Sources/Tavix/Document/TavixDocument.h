#pragma once
// The document of one open PDF: reads the file, makes the one window that shows it, saves it with
// its annotations (asking first before it writes into a signed file) and tears down with its window.

#include <App/Document.h>
#include <Pdf/PdfDocument.h>

#include <memory>
#include <optional>

class DocumentModel;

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
