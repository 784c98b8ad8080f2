// The folder search check's run: a folder of two copies of a three-page article and a scan.

#include "Runs.h"

using Judge::text;

namespace {

// The hit opened on the page the results named.
std::optional<QString> openedAtTheHit(const QStringList &lines)
{
    const std::optional<QStringList> hit = Judge::match(lines, QStringLiteral("hits \\d+ files 2 first [ab]\\.pdf page (\\d+)"));
    const std::optional<QStringList> opened = Judge::match(lines, QStringLiteral("opened page (\\d+) selection .*"));
    if (!hit || !opened)
        return QStringLiteral("no hits or opened line");
    if ((*hit)[1] != (*opened)[1])
        return QStringLiteral("the hit is on page %1, page %2 opened").arg((*hit)[1], (*opened)[1]);
    return std::nullopt;
}

} // namespace

QList<CheckRun> searchRuns()
{
    QList<CheckRun> runs;
    CheckRun search{QStringLiteral("search"),
                    {"article.pdf", "scan.pdf"},
                    {"--search-check", "folder", "-zzz \"wind and water\"", "s.txt", "--search-index", "idx.sqlite"},
                    {},
                    "s.txt",
                    false,
                    120,
                    Judge::Expect{
                        .lines = {"indexed files 3 pages 7 no_text 1 seconds \\d+\\.\\d\\d",
                                  "hits [1-9]\\d* files 2 first [ab]\\.pdf page [1-3]", text("snippet_marked true"),
                                  "opened page [1-3] selection Wind and Water"},
                        .last = text("search ok"),
                        .rules = {openedAtTheHit},
                        .status = 0,
                    }};
    search.setup = {{"sh", {"-c", "mkdir folder && cp article.pdf folder/a.pdf && cp article.pdf folder/b.pdf && cp scan.pdf folder/"}}};
    runs.append(search);
    return runs;
}
