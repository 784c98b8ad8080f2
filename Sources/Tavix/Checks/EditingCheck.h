#pragma once
// What the editing checks share (Recognize Text, page commands, forms): one report with its
// watchdog, every read of the PDF at the one path taken at the start, copies written beside the
// report, undo and redo through a file swap, the wait for the undo manager's grouping, and the
// test comment with its thread. Main thread only. The report ends normally with "done".

#include "CheckFrame.h"
#include "CheckWaits.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class Document;
class DocumentModel;
class TavixDocument;
namespace QCoro { template <typename T> class Task; }

class EditingCheck {
public:
    // Starts the report at `out` and its watchdog, `watchdog` seconds on the check clock from now.
    EditingCheck(const QString &out, double watchdog);

    // The document's file, taken once after the first wait; every read below reads it.
    QString file;

    void add(const QString &line) const;
    const QStringList &lines() const { return m_report->lines; }
    [[noreturn]] void finish() const;
    // Adds the line that ends the check early, then finishes.
    [[noreturn]] void stop(const QString &line) const;

    // The file's whole contents now; none when it cannot be read.
    std::optional<QByteArray> read() const;
    // The same, empty when it cannot be read.
    QByteArray bytes() const { return read().value_or(QByteArray()); }
    // Whether the file now holds exactly `kept`.
    bool same(const QByteArray &kept) const { return bytes() == kept; }
    // Writes the file's bytes beside the report under the extension ("ocr.pdf") and answers them.
    QByteArray copyBeside(const QString &extension) const;
    QString beside(const QString &extension) const;
    // "windows" and the number of open documents.
    void addWindows() const;

    // Stores the one-shot reopen callback: the next file-swap reopen (or refusal) answers the
    // returned continuation with the new document, or none.
    static CheckWaits::Continuation<QPointer<TavixDocument>> nextReopen();
    // Undo (redo true: Redo) on the document's undo manager, and the document the swap reopened;
    // none when the swap refused or the file did not open. Waits as long as that takes.
    static QCoro::Task<QPointer<TavixDocument>> step(Document *document, bool redo);
    // Undo or redo that the script expects to succeed: a refusal writes "<name> refused" and
    // finishes; so does a reopened document without a window model when `needsModel`.
    QCoro::Task<QPointer<TavixDocument>> step(Document *document, bool redo, QString name, bool needsModel) const;
    // Lets the undo manager close a group the events left open: 60 passes, each sleeping 0.05 s
    // only while a group is open; "undo group never closed" when one still is.
    QCoro::Task<void> settle(Document *document) const;

    // The test note on the page with one reply and the "reply_made" line; "error no page" ends
    // the check when there is no such page.
    void comment(DocumentModel &model, int page) const;
    // The first annotation of the page whose text is the test note's, as an object number.
    static std::optional<int> testNote(DocumentModel &model, int page);
    // The replies under the test note at any depth; -1 without the page or the note.
    static int thread(DocumentModel &model, int page);

private:
    std::shared_ptr<CheckReport> m_report;
};
