// The original-page pane check's frame, its rules, and its first half: the wait for the book,
// the page-turn, first-page, forward and backward passes, the annotations and the pane's layout.

#include "OriginalScript.h"

#include "CheckFrame.h"
#include "CheckWaits.h"
#include "Document/DocumentModel.h"
#include "ReadMode/BookSession.h"

#include <Foundation/Text.h>
#include <Pdf/PdfFailure.h>
#include <PdfView/PdfView.h>
#include <TavixCore/PageMatch.h>

#include <QWidget>

#include <utility>

namespace OriginalCheck {

namespace {

// The last `count` characters of a text, as a reader counts them (all of it when shorter).
QString ending(const QString &text, qsizetype count)
{
    // The cut falls on the start of a reader's character, so a combined one is never split. With
    // 20 characters and a count of 16 the text is taken from the fifth on.
    const QList<Text::Range> characters = Text::graphemes(text);
    return characters.size() <= count ? text : text.mid(characters[characters.size() - count].start);
}

bool ready(const BookSession *session) { return session && session->status().kind == BookSession::Status::Kind::ready; }

// Holds the script by shared pointer in its own coroutine frame, which keeps the object alive
// while its member coroutine run() is suspended.
QCoro::Task<void> start(std::shared_ptr<Script> script)
{
    auto running = script->run();
    co_await std::move(running);
}

} // namespace

QString opening(const QString &text) { return Text::graphemePrefix(text, 60); }

// Gives one entry per run of equal pages, with the index of the run's first sentence: pages 0, 0,
// 1, 1, 2 give (0, 0), (1, 2), (2, 4). A page that comes back after another one gets a second
// entry.
QList<PageStart> pageStarts(const QList<int> &pages)
{
    QList<PageStart> starts;
    for (int i = 0; i < pages.size(); ++i)
        if (starts.isEmpty() || starts.last().page != pages[i])
            starts.append({pages[i], i});
    return starts;
}

// Compares the page and the two ends of the keys, 16 characters each; the middle isn't compared. A
// shorter sentence key has to match whole at both ends. No page means not right.
bool highlightRight(const QString &highlightKey, const QString &sentenceKey, std::optional<int> page, int want)
{
    return page && *page == want && highlightKey.startsWith(Text::graphemePrefix(sentenceKey, 16))
           && highlightKey.endsWith(ending(sentenceKey, 16));
}

std::optional<int> scrollTarget(const QList<PageStart> &starts, const QList<int> &pages)
{
    if (starts.size() < 2)
        return std::nullopt;
    // Aims three sentences past the first of the second run, capped at the last sentence. If that
    // run starts at 5 and there are 10 sentences, the target is 8.
    const int target = std::min(int(pages.size()) - 1, starts[1].first + 3);
    // A second run too short to hold the target gives none, because the target would then lie on
    // another page.
    if (target < 0 || pages[target] != starts[1].page)
        return std::nullopt;
    return target;
}

QCoro::Task<int> settle(int page, QCoro::Task<std::optional<int>> scrolled, std::function<int()> shown)
{
    // Only the end of the scroll matters here; its answer is dropped.
    co_await std::move(scrolled);
    // Polls at most 30 times, 0.1 s apart, so about three seconds. The page shown at the end is
    // returned even if it isn't the one asked for, and the caller has to compare.
    for (int pauses = 1; pauses <= 30; ++pauses) {
        const auto pause = CheckWaits::sleep(0.1);
        co_await pause;
        if (shown() == page)
            break;
    }
    co_return shown();
}

// The script's procedures.

int Script::annotations() const
{
    int count = 0;
    if (!model)
        return count;
    for (int i = 0; i < model->pdf.pageCount(); ++i) {
        // A page that can't be read adds nothing, and the count goes on with the next.
        try {
            count += int(model->pdf.page(i).annotations().size());
        } catch (const PdfFailure &) {
        }
    }
    return count;
}

// Without a pane the answer is -1, which matches no page index.
int Script::shownPage() const { return pane ? pane->currentPage() : -1; }

QList<PdfViewSelection> Script::highlights() const { return pane ? pane->highlights() : QList<PdfViewSelection>(); }

Spot Script::spot() const
{
    // Takes the first part of the first highlight as the place of the whole. With nothing
    // highlighted a default Spot comes back, so check for a highlight before using it as a
    // position.
    const QList<PdfViewSelection> shown = highlights();
    if (shown.isEmpty() || shown.first().parts.isEmpty())
        return {};
    const PdfViewSelection::Part &first = shown.first().parts.first();
    return {first.page, first.range.start};
}

const KeyedText *Script::keyedPage(int page)
{
    if (!model || page < 0 || page >= model->pdf.pageCount())
        return nullptr;
    // Each page's text is extracted and keyed once and then kept, since the forward pass asks for
    // the same pages again and again. A page that can't be read is kept as empty text; one out of
    // range gives null.
    if (const auto kept = keyed.find(page); kept != keyed.end())
        return &kept->second;
    QString text;
    try {
        text = model->pdf.page(page).text().string();
    } catch (const PdfFailure &) {
    }
    return &keyed.emplace(page, KeyedText(text)).first->second;
}

void Script::highlight(int n) const
{
    if (session)
        session->show(n);
}

QCoro::Task<void> Script::highlightAndYield(int n) const
{
    highlight(n);
    // Gives up one turn after the highlight, so work queued by it can run before the caller reads
    // the pane.
    const auto turn = CheckWaits::turn();
    co_await turn;
}

QCoro::Task<std::optional<int>> Script::evaluate(QString script) const
{
    // Answers at once without a session, as there would be nothing to call the continuation and
    // the wait wouldn't end.
    if (!session)
        co_return std::nullopt;
    CheckWaits::Continuation<std::optional<int>> answered;
    session->evaluate(script, answered.callback());
    const std::optional<int> result = co_await answered;
    co_return result;
}

void Script::write() const { CheckFrame::write(out, CheckFrame::reportText(lines), CheckFrame::Write::atomic); }

// Steps 1 to 11.

QCoro::Task<void> Script::run()
{
    // The script starts once the window that starts it is made.
    const auto started = CheckWaits::turn();
    co_await started;
    // Counted before any sentence is highlighted, for comparison with the count after both passes,
    // which shows whether highlighting leaves annotations in the PDF.
    annotationsBefore = annotations();
    // Waits up to 600 times 0.2 s, two minutes in all, and looks the session up anew on each pass
    // because it may not exist yet.
    for (int pauses = 0; pauses < 600 && !(model && ready(model->session())); ++pauses) {
        const auto pause = CheckWaits::sleep(0.2);
        co_await pause;
    }
    session = model ? model->session() : nullptr;
    pane = model ? model->original() : nullptr;
    // On failure the two-line report is written right here, since later() isn't reached.
    if (!ready(session) || !session->plan || !pane) {
        lines = QStringList{QStringLiteral("original_check failed"), QStringLiteral("reason not ready or no pane")};
        write();
        co_return;
    }
    lines << QStringLiteral("original_shown true");
    lines << QStringLiteral("widths book %1 original %2").arg(session->webView()->width()).arg(pane->width());
    pages = session->pages;
    starts = pageStarts(pages);

    for (const PageStart &start : std::as_const(starts)) {
        auto shown = highlightAndYield(start.first);
        co_await std::move(shown);
        const int page = shownPage();
        pagesRight += page == start.page;
        lines << QStringLiteral("sentence %1 page %2 shown %3").arg(start.first).arg(start.page).arg(page);
    }

    if (!starts.isEmpty()) {
        highlight(starts.first().first);
        // The page to hold on to while the sentences of the first page are stepped through. Each
        // change is counted and becomes the new reference, so leaving and coming back counts as
        // two moves.
        int remembered = shownPage();
        for (int h = 0; h < pages.size(); ++h) {
            if (pages[h] != starts.first().page)
                continue;
            auto shown = highlightAndYield(h);
            co_await std::move(shown);
            if (const int page = shownPage(); page != remembered) {
                ++moves;
                remembered = page;
            }
        }
    }
    lines << QStringLiteral("pages_right %1 of %2").arg(pagesRight).arg(starts.size());
    lines << QStringLiteral("moves_within_page %1").arg(moves);

    for (int n = 0; n < pages.size(); ++n) {
        auto shown = highlightAndYield(n);
        co_await std::move(shown);
        const QString text = session && session->pdfSentence() ? session->pdfSentence()->text : QString();
        const QList<PdfViewSelection> marks = highlights();
        // A sentence without a highlight counts as dark and skips every test below; lastSpot keeps
        // the previous lit position.
        if (marks.isEmpty()) {
            ++dark;
            continue;
        }
        ++lit;
        QString marked;
        for (const PdfViewSelection &mark : marks)
            marked += pane ? pane->text(mark) : QString();
        // A highlight may have no parts. spot() then gives a default value, which mustn't be
        // recorded or compared as a real position.
        const bool placed = !marks.first().parts.isEmpty();
        const Spot at = spot();
        if (placed) {
            // Offsets are compared only within one page, as they start afresh on the next. Every
            // step back is counted, but only the first three are listed.
            if (lastSpot && lastSpot->page == at.page && at.at < lastSpot->at && ++backwards <= 3)
                lines << QStringLiteral("highlight_backwards %1 at %2 after %3: %4").arg(n).arg(at.at).arg(lastSpot->at).arg(opening(text));
            lastSpot = at;
        }
        if (highlightRight(KeyedText::key(marked), KeyedText::key(text), placed ? std::optional<int>(at.page) : std::nullopt, pages[n])) {
            ++right;
            // Ends up as the last sentence whose highlight was right.
            held = n;
            noneRight = false;
        } else if (lit - right <= 3) {
            // The current sentence is already in lit but not in right, so the first wrong one
            // gives a difference of 1 and only the first three are listed.
            lines << QStringLiteral("highlight_wrong %1: %2").arg(n).arg(opening(text));
        }
        if (placed) {
            spots[n] = at;
            // From the start of the page a sentence standing twice on it is found where it first stands.
            const KeyedText *onPage = keyedPage(at.page);
            const std::optional<PageMatch> first =
                onPage ? PageMatch::find(text, *onPage, keyedPage(at.page + 1), 0) : std::nullopt;
            // Counts a highlight that starts somewhere other than where a search from the top of
            // the page finds the sentence. A search without a match adds nothing.
            twins += first && first->onPage.start != at.at;
        }
    }
    lines << QStringLiteral("highlight sentences %1 lit %2 right %3 dark %4 backwards %5")
                 .arg(pages.size())
                 .arg(lit)
                 .arg(right)
                 .arg(dark)
                 .arg(backwards);

    // Visits the sentences in reverse and compares each with its spot from the forward pass, to
    // show whether a highlight's place depends on the direction of travel. Sentences without a
    // recorded spot are skipped.
    for (int n = int(pages.size()) - 1; n >= 0; --n) {
        auto shown = highlightAndYield(n);
        co_await std::move(shown);
        const auto recorded = spots.find(n);
        if (recorded == spots.end())
            continue;
        if (const Spot now = spot(); now != recorded->second && ++moved <= 3)
            lines << QStringLiteral("step_back_moved %1 at %2 was %3").arg(n).arg(now.at).arg(recorded->second.at);
    }
    lines << QStringLiteral("step_back moved %1 of %2 twins %3").arg(moved).arg(spots.size()).arg(twins);
    lines << QStringLiteral("annotations_before %1 after %2").arg(annotationsBefore).arg(annotations());
    const bool single = pane && pane->layoutOptions().mode == PdfDisplayMode::singlePageContinuous && !pane->layoutOptions().displaysAsBook;
    lines << QStringLiteral("single_column ") + truth(single);

    // The lines gathered so far are still only in memory at this point; later() carries on with
    // the same script state.
    auto rest = later();
    co_await std::move(rest);
}

void run(DocumentModel &model, const QString &out)
{
    auto script = std::make_shared<Script>();
    script->model = &model;
    script->out = out;
    // The local pointer ends with this call, while start() keeps its own copy for as long as the
    // script runs.
    start(script);
}

} // namespace OriginalCheck
