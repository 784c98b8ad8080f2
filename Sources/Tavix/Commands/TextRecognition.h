#pragma once
// File rewrites that close a document and open its file again: the swap that Undo and Redo
// perform, the stash files that hold the bytes a swap writes back, the replace of the file, and
// the sentences for failures of text recognition.

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>

class TavixDocument;

namespace TextRecognition {

// One whole-file swap offered as Undo (isUndo) or Redo.
struct Swap {
    QString url;      // the document's file
    QString stash;    // the stash file whose bytes the swap writes back
    QByteArray onDisk; // SHA-256 (32 bytes) the file must have when the swap runs
    bool isUndo = true;
    QString name;     // "Delete Page", "Move Page", …
};

// What one recognition came to.
struct Outcome {
    enum class Kind { done, noTextFound, failed, cancelled };
    Kind kind = Kind::failed;
    QPointer<TavixDocument> document; // done: the reopened document
    int recognized = 0;               // done: pages that got text
    int empty = 0;                    // done: pages with nothing readable; noTextFound: the pages
    QString message;                  // failed
};

// How many rewrites are between closing a document and opening it again; while above 0 the
// application does not quit when its last window closes. Main thread.
extern int reopening;
// Called after every reopen with the new document (nullptr when none opened) and after a failed
// undo or redo with nullptr; the scripted checks set it.
extern std::function<void(TavixDocument *)> afterReopen;
// The progress sheet said the recognition engine was still being prepared.
extern bool sheetSaidPreparing;

// The folder of stash files under the private temporary folder. Throws FileError.
QString stashFolder();
// Writes the bytes to a new stash file and answers its path. Throws FileError.
QString stash(const QByteArray &bytes);
// Replaces the file at `path` by `bytes` atomically (a symbolic link stays a link). Throws FileError.
void replace(const QString &path, const QByteArray &bytes);

// The sentence for a failure of text recognition.
QString describe(std::exception_ptr error);

} // namespace TextRecognition
