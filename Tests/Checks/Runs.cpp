#include "Runs.h"

#include <TavixViewer/OverviewMove.h>

using Judge::text;

namespace {

// The window-state report's lines that hold for every launch of labels-outline.pdf (7 pages).
QStringList windowState(const QStringList &more)
{
    return QStringList{QStringLiteral("tabs 1")} + more;
}

// The overview's place after the moves right, right, down from page 1, in the columns the grid laid out.
std::optional<QString> overviewMoves(const QStringList &lines)
{
    const std::optional<QStringList> columns = Judge::match(lines, QStringLiteral("overview_columns (\\d+) laid_out \\d+"));
    const std::optional<QStringList> view =
        Judge::match(lines, QStringLiteral("overview_view \\d\\.\\d{3} \\d\\.\\d{3} page (\\d+) of 7"));
    if (!columns || !view)
        return QStringLiteral("no overview_columns or overview_view line");
    int page = 1;
    for (const OverviewMove move : {OverviewMove::right, OverviewMove::right, OverviewMove::down})
        page = move.page(page, 7, (*columns)[1].toInt());
    if ((*view)[1].toInt() != page)
        return QStringLiteral("the overview shows page %1, the moves lead to %2").arg((*view)[1]).arg(page);
    return std::nullopt;
}

QList<CheckRun> makeRuns()
{
    QList<CheckRun> runs;
    const QString outline = QStringLiteral("labels-outline.pdf");

    runs.append({QStringLiteral("window_state.plain"), {outline}, {"--report", "s.txt", outline}, {}, "s.txt", true, 60,
                 Judge::Expect{
                     .lines = windowState({
                         "layout continuous", "display_mode 1", "as_book false", "direction vertical",
                         "second_page below", "sidebar none thumbs 0 outline_items 0", "overview false thumbs 0",
                         "overview_columns 1 laid_out 0", text("overview_size 176.0"),
                         "split false pane_height 0 main_height [1-9]\\d* sheets 0 white 0",
                         "photos keep (true|false) redraws \\d+", "darkpages left \\d+",
                         "focus false toolbar_shown true title_shown true", "focus_controls false",
                         "sidebar_width 0", "theme auto", "drawn normal", "window_dark false",
                         "sheets 7 white \\d+", "backdrop \\d\\.\\d\\d \\d\\.\\d\\d \\d\\.\\d\\d",
                         text("toolbar labels-outline.pdf page: ") + ".*",
                     }),
                     .absent = {"overview_view .*"},
                     .last = text("toolbar labels-outline.pdf page: ") + ".*",
                 }});

    runs.append({QStringLiteral("window_state.twoUpDark"),
                 {outline},
                 {"--report", "s.txt", "--layout", "twoPageContinuous", "--sidebar", "outline", "--theme", "dark",
                  "--split", outline},
                 {},
                 "s.txt",
                 true,
                 60,
                 Judge::Expect{
                     .lines = windowState({
                         "layout twoPageContinuous", "display_mode 3", "as_book true", "second_page below",
                         "sidebar outline thumbs \\d+ outline_items 8", "theme dark", "drawn dark",
                         "window_dark true", "sheets 7 white 0",
                     }),
                 }});

    runs.append({QStringLiteral("window_state.overviewKeys"),
                 {outline},
                 {"--report", "s.txt", "--overview", "--overview-size", "small", "--app-appearance", "dark", outline},
                 {{"TAVIX_OVERVIEW_KEYS", "right,right,down"}},
                 "s.txt",
                 true,
                 60,
                 Judge::Expect{
                     .lines = windowState({
                         "overview true thumbs \\d+", text("overview_size 128.0"),
                         "overview_view \\d\\.\\d{3} \\d\\.\\d{3} page \\d of 7", "drawn dark", "window_dark false",
                     }),
                     .same = {"overview_columns ([1-9]\\d*) laid_out (\\d+)"},
                     .rules = {overviewMoves},
                 }});
    runs += editingRuns();
    return runs;
}

} // namespace

const QList<CheckRun> &checkRuns()
{
    static const QList<CheckRun> runs = makeRuns();
    return runs;
}
