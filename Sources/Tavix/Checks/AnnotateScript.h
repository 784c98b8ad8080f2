#pragma once
// The annotate check's script for one document window: what its steps keep and share. The steps
// live in AnnotateCheck.cpp (the order, the replies, saving, the end), AnnotateDrive.cpp (the page
// view, the toolbar, undo) and AnnotatePanel.cpp (the comments panel, the export). The document
// and its model may be gone after any wait; the script then ends with what it has.

#include "AnnotateCheck.h"
#include "CheckFrame.h"

#include "Document/DocumentModel.h"
#include "Document/TavixDocument.h"

#include <QPointer>

#include <optional>

namespace AnnotateCheck {

struct Script {
    QPointer<TavixDocument> document;
    QPointer<DocumentModel> model;
    // The document's file as the check started, and its name ("?" without one).
    QString file;
    QString name;
    QStringList lines;
    std::optional<PdfAnnotationObject> note;
    int made = 0;
    // This script holds the window's tab in front.
    bool front = false;

    bool gone() const { return !document || !model; }
    void line(const QString &text) { lines.append(text); }
    // Writes the report and counts the document off.
    void finish();

    // The annotate scripts of several documents share one tab group here. A script that works the
    // window waits for its turn, then keeps its tab in front until it lets go (or finishes).
    QCoro::Task<void> takeFront();
    void letGoFront();

    QCoro::Task<void> run();
    // Step R: a reply to the first note the file already held on the first page.
    void replyToOther(const PdfPage &page);
    // Step T: the toolbar at a window width of 900.
    QCoro::Task<void> toolbar();
    // Step U: the made count, then one undo and one redo.
    void undoRedo();
    // Step E: the note, the BibTeX entry and the export's fields.
    void exports();
    // Step S: true when the script goes on to step C.
    QCoro::Task<bool> save();
    // Saves in place and answers the error's description, or none.
    QCoro::Task<std::optional<QString>> saveOnce();
    // Step C.
    void afterPanel();
};

using CheckFrame::truth;

} // namespace AnnotateCheck
