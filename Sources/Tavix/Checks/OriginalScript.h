#pragma once
// The original-page pane check's script: what it keeps from step to step, for its two halves
// (OriginalCheck.cpp: the wait for the book and the sentence passes; OriginalCheckLater.cpp: the
// dark theme, the scrolls and the reading hold). The session and the pane are watched: one the
// window let go of reads as a pane without a page or highlight, and a session that is gone
// highlights nothing.

#include "OriginalCheck.h"

#include "CheckFrame.h"

#include <TavixCore/KeyedText.h>

#include <QPointer>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <map>

class BookSession;
class PdfView;
struct PdfViewSelection;

namespace OriginalCheck {

using CheckFrame::truth;

// Where the pane shows a highlight: the page of its first selection and where that begins in the
// page's text; (-1, -1) without one.
struct Spot {
    int page = -1;
    int at = -1;
    bool operator==(const Spot &) const = default;
};

struct Script {
    QPointer<DocumentModel> model;
    QString out;
    QStringList lines;
    int annotationsBefore = 0;
    QPointer<BookSession> session;
    QPointer<PdfView> pane;
    // Each sentence's page, as the session had them once the book was ready.
    QList<int> pages;
    QList<PageStart> starts;
    int pagesRight = 0, moves = 0, lit = 0, right = 0, dark = 0, backwards = 0, twins = 0, moved = 0;
    std::optional<Spot> lastSpot;
    std::map<int, Spot> spots;
    int held = 0;
    bool noneRight = true;
    // The pages' texts keyed, for finding sentences from the start of their page.
    std::map<int, KeyedText> keyed;

    // The annotations of every page of the window's PDF.
    int annotations() const;
    // The pane's page; -1 without one.
    int shownPage() const;
    QList<PdfViewSelection> highlights() const;
    Spot spot() const;
    // The sentence's page text keyed; none for a page the PDF does not have.
    const KeyedText *keyedPage(int page);
    // Highlights sentence `n` as reading aloud does.
    void highlight(int n) const;
    // Highlights, then lets the window's other work run once.
    QCoro::Task<void> highlightAndYield(int n) const;
    // Runs a page script in the book; its whole-number result.
    QCoro::Task<std::optional<int>> evaluate(QString script) const;
    void write() const;

    QCoro::Task<void> run();
    QCoro::Task<void> later();
};

// The first 60 characters of a sentence, as a reader counts them.
QString opening(const QString &text);

} // namespace OriginalCheck
