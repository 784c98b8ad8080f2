// The original-page pane check's second half: the pane under the dark theme, the book scrolled
// away and back, the reading page held, and the report.

#include "OriginalScript.h"

#include "CheckWaits.h"
#include "Document/DocumentModel.h"
#include "ReadMode/BookSession.h"

#include <PdfView/PdfView.h>

namespace OriginalCheck {

// Steps 12 to 26.
QCoro::Task<void> Script::later()
{
    // The theme is put back once the dark facts are taken, so it has to be read before the switch.
    // Without a model the fallback is never applied, as both setTheme calls ask for one.
    const PageTheme saved = model ? model->settings().theme : PageTheme(PageTheme::auto_);
    if (!noneRight) {
        // The book may still post the place of an earlier scroll: wait until the pane has come
        // to the held sentence's page, once the book has taken the highlight.
        highlight(held);
        // The script `0` changes nothing; settle awaits its answer before it polls the pane. The
        // page it answers is dropped, since only the wait counts here.
        auto shown = settle(pages[held], evaluate(QStringLiteral("0")), [this] { return shownPage(); });
        co_await std::move(shown);
    }
    const int before = shownPage();
    if (model)
        model->setTheme(PageTheme::dark);
    const auto darkened = CheckWaits::sleep(1.5);
    co_await darkened;

    // Asked of the model again after the wait instead of taken from `pane`, so the facts belong to
    // the view the model has now.
    PdfView *now = model ? model->original() : nullptr;
    const PageSheets::Count sheets = now ? model->originalSheets().count(*now) : PageSheets::Count{};
    // A missing page is -2 here but -1 in `before`, so two missing pages cannot read as a page
    // that was kept.
    const int kept = now && now->currentPage() >= 0 ? now->currentPage() : -2;
    const QList<PdfViewSelection> marks = now ? now->highlights() : QList<PdfViewSelection>();
    int page = -1;
    bool sameDocument = false;
    if (!marks.isEmpty() && !marks.first().parts.isEmpty()) {
        page = marks.first().parts.first().page;
        sameDocument = now->document() && now->document()->isSameDocument(model->pdf);
    }
    lines << QStringLiteral("redraw_highlight %1 page %2 want %3 same_document %4")
                 .arg(marks.size())
                 .arg(page)
                 .arg(noneRight ? -9 : pages[held])
                 .arg(truth(sameDocument));
    lines << QStringLiteral("dark sheets %1 white %2 page %3 kept %4").arg(sheets.all).arg(sheets.white).arg(before).arg(kept);
    if (model)
        model->setTheme(saved);

    // A target exists only with two runs or more, which is what lets starts[0] and starts[1] be
    // read below. With ten sentences and runs beginning at 0 and 5 it is 8, if sentence 8 is still
    // on the second run's page.
    const std::optional<int> target = scrollTarget(starts, pages);
    if (!target) {
        lines << QStringLiteral("scroll_follow none");
        write();
        co_return;
    }
    const PageStart first = starts[0], second = starts[1];
    const auto shown = [this] { return shownPage(); };
    highlight(first.first);
    const auto highlighted = CheckWaits::sleep(0.8);
    co_await highlighted;
    // One pixel past the sentence's top puts that edge just above the window's. The closing `0`
    // gives evaluate a whole number to answer.
    const QString away = QStringLiteral("scrollTo(0, document.getElementById('s") + QString::number(*target)
                         + QStringLiteral("').getBoundingClientRect().top + scrollY + 1); 0");
    auto scrolledAway = settle(pages[*target], evaluate(away), shown);
    const int awayPage = co_await std::move(scrolledAway);
    auto scrolledBack = settle(first.page, evaluate(QStringLiteral("tavix.now.scrollIntoView({ block: 'center' }); 0")), shown);
    const int backPage = co_await std::move(scrolledBack);
    const int litNow = session && session->pdfSentence() ? session->pdfSentence()->n : -1;
    auto placing = evaluate(QStringLiteral("tavix.place()"));
    const int place = (co_await std::move(placing)).value_or(-1);
    const int pdfPage = session ? session->pdfPage().value_or(-1) : -1;
    lines << QStringLiteral("scroll_follow page %1 want %2 back %3 want %4 lit %5 want %6 place %7 pdf_page %8")
                 .arg(awayPage)
                 .arg(pages[*target])
                 .arg(backPage)
                 .arg(first.page)
                 .arg(litNow)
                 .arg(first.first)
                 .arg(place)
                 .arg(pdfPage);

    highlight(second.first);
    const auto reading = CheckWaits::sleep(1.2);
    co_await reading;
    int topPage = -1;
    // Asks up to 40 times, 0.1 s apart, until the book names a sentence within `pages`; otherwise
    // topPage stays -1.
    for (int tries = 0; tries < 40; ++tries) {
        auto asking = evaluate(QStringLiteral("tavix.top()"));
        const std::optional<int> top = co_await std::move(asking);
        if (top && *top >= 0 && *top < pages.size()) {
            topPage = pages[*top];
            break;
        }
        const auto pause = CheckWaits::sleep(0.1);
        co_await pause;
    }
    // `%2` stands twice in the text, and arg fills both places with the second run's page.
    lines << QStringLiteral("reading_hold page %1 want %2 top_page %3 not %2").arg(shownPage()).arg(second.page).arg(topPage);
    write();
}

} // namespace OriginalCheck
