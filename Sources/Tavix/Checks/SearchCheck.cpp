/*
 * Drives the search window from indexing a folder to opening a hit, and reports whether the opened
 * document shows what was searched for. The steps are chained by the window's callbacks: the end
 * of indexing sends the query, the first results that hold a hit open it, and a second after
 * opening the page and the selection are compared with that hit. One shared record travels through
 * the callbacks and carries the report and the findings. The run ends the process itself, and a
 * watchdog ends it as failed if a callback does not come.
 */
#include "SearchCheck.h"

#include "CheckFrame.h"
#include "Annotate/AnnotatingPDFView.h"
#include "App/LaunchOptions.h"
#include "Document/DocumentModel.h"
#include "Document/TavixDocument.h"
#include "Search/SearchWindowController.h"

#include <Foundation/Clock.h>
#include <TavixAnnotate/Folding.h>
#include <TavixSearch/SearchIndex.h>
#include <TavixSearch/SearchQuery.h>
#include <TavixSearch/SearchText.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>

namespace SearchCheck {

namespace {

// How long the watchdog lets a run take, in seconds.
constexpr double timeLimit = 90;

// Held by shared pointer in the callbacks and the watchdog, so it lives as long as one of them may
// still run. `hit` is empty until results() picks one; opened() relies on it being set.
struct Run {
    std::shared_ptr<CheckReport> report;
    QString folder;
    QString query;
    double started = 0;
    bool snippetMarked = false;
    std::optional<SearchHit> hit;

    [[noreturn]] void write(bool ok) const
    {
        report->lines.append(ok ? QStringLiteral("search ok") : QStringLiteral("search FAILED"));
        report->finish();
    }
};

void indexed(const std::shared_ptr<Run> &run);
void results(const std::shared_ptr<Run> &run);
void opened(const std::shared_ptr<Run> &run, TavixDocument *document);

void indexed(const std::shared_ptr<Run> &run)
{
    SearchWindowController &window = SearchWindowController::shared();
    window.onIndexed = nullptr;
    QList<SearchIndex::FileRecord> files;
    try {
        // The counts are read from the index itself, at the launch option's path or the default
        // one, not from what the window shows.
        SearchIndex index(LaunchOptions::shared().searchIndex.value_or(SearchIndex::defaultPath(std::nullopt)));
        // The folder is made absolute and tidied first, so "docs/../docs" and "docs" ask for the
        // same path.
        files = index.files(QDir::cleanPath(QDir(run->folder).absolutePath()));
    } catch (...) {
        // An index that cannot be read is reported as 0 files; the query is still tried.
        files.clear();
    }
    qint64 pages = 0;
    int noText = 0;
    for (const SearchIndex::FileRecord &file : files) {
        pages += file.pages;
        noText += file.status == IndexedStatus::noText;
    }
    run->report->lines.append(QStringLiteral("indexed files %1 pages %2 no_text %3 seconds %4")
                                  .arg(files.size())
                                  .arg(pages)
                                  .arg(noText)
                                  .arg(QString::number(CheckFrame::clock().now() - run->started, 'f', 2)));
    // Set before the query is sent, so that quick results are not missed.
    window.onResults = [run] { results(run); };
    window.field()->setText(run->query);
    window.queryChanged(false);
}

void results(const std::shared_ptr<Run> &run)
{
    SearchWindowController &window = SearchWindowController::shared();
    const SearchWindowController::Groups &groups = window.groups();
    // Empty results are passed over and the callback stays in place for later ones; if no hit ever
    // comes, the watchdog ends the run as failed.
    if (groups.isEmpty() || groups.first()->hits.isEmpty())
        return;
    window.onResults = nullptr;
    const SearchHit hit = groups.first()->hits.first()->hit;
    qsizetype hits = 0;
    // Counts over all files, so groups of 3 and 2 hits report "hits 5 files 2".
    for (const std::shared_ptr<SearchWindowController::FileGroup> &group : groups)
        hits += group->hits.size();
    run->hit = hit;
    run->snippetMarked = hit.snippet.contains(SearchHit::open);
    run->report->lines.append(QStringLiteral("hits %1 files %2 first %3 page %4")
                                  .arg(hits)
                                  .arg(groups.size())
                                  .arg(QFileInfo(hit.path).fileName())
                                  .arg(hit.pageIndex + 1));
    run->report->lines.append(QStringLiteral("snippet_marked ") + (run->snippetMarked ? QStringLiteral("true") : QStringLiteral("false")));
    window.open(hit, [run](TavixDocument *document) {
        // The document may close during the second of waiting; the pointer is then null and
        // opened() reports "open failed".
        const QPointer<TavixDocument> held(document);
        CheckFrame::clock().after(1.0, QCoreApplication::instance(), [run, held] { opened(run, held); });
    });
}

void opened(const std::shared_ptr<Run> &run, TavixDocument *document)
{
    if (!document || !document->model) {
        run->report->lines.append(QStringLiteral("open failed"));
        run->write(false);
    }
    const AnnotatingPDFView &view = *document->model->pdfView();
    const int page = view.currentPage();
    const QString selection = view.text(view.currentSelection());
    run->report->lines.append(QStringLiteral("opened page %1 selection %2").arg(page + 1).arg(QString(selection).replace(u'\n', u' ')));
    // Case and marks are folded on both sides, since the selection holds the document's own
    // spelling and not the query's. An empty selection fails at once.
    const bool selected = !selection.isEmpty()
        && foldCaseAndMarks(SearchText::normalise(selection)).contains(foldCaseAndMarks(firstWord(run->query)));
    // Passing takes all three: a marked snippet, the word in the selection, and the page of the
    // hit, both counted from 0.
    run->write(run->snippetMarked && selected && page == run->hit->pageIndex);
}

} // namespace

// Takes the first term that is not excluded, and of a phrase its first word: "annual report" gives
// "annual". When there is no such term, or it is blank, the whole query is the answer.
QString firstWord(const QString &query)
{
    for (const SearchQuery::Term &term : SearchQuery::terms(query)) {
        if (term.exclude)
            continue;
        const QStringList words = term.text.split(u' ', Qt::SkipEmptyParts);
        return words.isEmpty() ? query : words.first();
    }
    return query;
}

void run(const QString &folder, const QString &query, const QString &out)
{
    auto run = std::make_shared<Run>();
    run->report = std::make_shared<CheckReport>(CheckReport{out, CheckFrame::Write::atomic, {}, {QStringLiteral("search ok")}});
    run->folder = folder;
    run->query = query;
    // Watchdog and callback are in place before use() is called, so an indexing that ends quickly
    // is still noticed.
    CheckFrame::watchdog(timeLimit, run->report, [run] { run->write(false); });
    SearchWindowController &window = SearchWindowController::shared();
    window.show();
    run->started = CheckFrame::clock().now();
    window.onIndexed = [run] { indexed(run); };
    window.use(folder);
}

} // namespace SearchCheck
