#pragma once
// The document of one open PDF: reads the file, makes the one window that shows it, saves it with
// its annotations (asking first before it writes into a signed file) and tears down with its window.

#include "Commands/PageTools.h"

#include <App/Document.h>
#include <Pdf/PdfDocument.h>

#include <functional>
#include <memory>
#include <optional>

class DocumentModel;
namespace QCoro { template <typename T> class Task; }
namespace TextRecognition { struct Swap; }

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

    // File rewrites (Commands/). `make` turns the base bytes (the document as it stands) into the
    // new file; `check` throws when the new bytes (first) are not what the base (second) should give.
    using Make = std::function<QByteArray(const QByteArray &base)>;
    using Check = std::function<void(const QByteArray &rewritten, const QByteArray &base)>;
    QCoro::Task<PageTools::Outcome> rewritePages(QString name, int landOn, Make make, Check check);
    // Closes `closing` and opens its file again as a new document that offers `swap`; nullptr when
    // the file did not open; then the stashed bytes are kept beside the file, at `*kept`.
    // `landOn` is 1-based; none keeps the closing window's page.
    static QCoro::Task<TavixDocument *> reopen(TavixDocument *closing, TextRecognition::Swap swap,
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
    // A page thumbnail dropped on another one (0-based indices).
    void dropPage(int from, int onto);
    void insertBlankPage(int tag);
    void extractPages();
    // Writes the pages (0-based, in this order) to a new file; the message when it could not.
    std::optional<QString> extractPages(const QList<int> &pages, const QString &to);

    bool respondsTo(const QByteArray &action) const override;
    void perform(const QByteArray &action, QAction *item) override;

    // The window's content size when no frame was kept, and the name its frame is kept under.
    static constexpr QSize contentSize{900, 1000};
    static inline const QString frameName = QStringLiteral("TavixDocument");

private:
    void change(const QString &name, int landOn, const QList<PageTree::Item> &plan);
    static bool answersCommand(const QByteArray &action);
    void performCommand(const QByteArray &action, QAction *item);
    bool validateCommand(QAction *item) const;

    // Signing is allowed for the one write under way (Save As to another file).
    bool m_signedAllowedForWrite = false;
};
