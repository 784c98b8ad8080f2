#pragma once
// The annotate check ("--annotate-check"): runs once in the window of each document named on the
// command line. It annotates the document through its editor and with synthetic input in the page
// view, narrows the window to look at the toolbar, undoes and redoes, drives the comments panel,
// tries the notes export and saves the document in place twice (a signed one is only written, and
// must be refused). It writes its facts to "<document>.check" beside the file and its progress to
// standard error. Once every named document is counted off the process ends with the worst status
// of them: 0 for a report that ends normally ("panel_closed_replies_shown …" or
// "signed_result …"), 1 for one that stopped early ("error no page") or a document that was not
// checked, 2 for a report that could not be written ("error no file", or a failed write), which is
// said on standard error. Main thread only.

#include <Pdf/PdfAnnotation.h>

#include <QString>
#include <QStringList>

#include <functional>

class DocumentModel;
class PdfPage;
class TavixDocument;
namespace QCoro { template <typename T> class Task; }

namespace AnnotateCheck {

// The named documents that have not been counted off yet.
inline int remaining = 0;
// The worst status of the documents counted off so far.
inline int worst = 0;
// How the process ends once the last document is counted off; none: `_exit`. A seam for tests.
inline std::function<void(int status)> end;

// Starts the check in the document's window; returns at once.
void run(TavixDocument &document, DocumentModel &model);
// One progress line on standard error: "annotate-check: " and the message, in one write.
void log(const QString &message);
// Writes the report beside `file` (the document's file; empty for none), then counts it off.
void finish(const QString &file, const QStringList &lines);
// The status of a document whose report holds `lines`, `written` or not.
int status(const QStringList &lines, bool written);
// Counts a document off with its status; the last one ends the process.
void countOff(int status);

// The page-view step: synthetic gestures, Escape, click and Delete, and the pick of a highlight.
// Answers 2 when the rectangle and the note were made and everything held, 10 less per failure.
int drive(DocumentModel &model, const PdfPage &page);
// The comments-panel step: "ok" or the first failure's word.
QCoro::Task<QString> drivePanel(DocumentModel &model, PdfAnnotationObject note);

} // namespace AnnotateCheck
