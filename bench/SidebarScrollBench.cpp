// The sidebar's Pages list of a long PDF, scrolled by script in a window offscreen as with
// `--sidebar pages`: one list height at a time from the top to the end, each time waiting until
// every row in view shows its picture. bench/sidebar.sh runs it beside `pdftoppm -scale-to-x 256`
// making the pages of those rows.
//
//   sidebar-scroll-bench FILE.pdf
// Prints "key value" lines: the seconds until the window was open, until the first rows showed
// their pictures and until the last ones did, the rows seen (first and last page), the longest time
// the GUI thread did not turn once the window was open, pictures drawn against cells shown, and the
// store's entries and bytes at the end.

#include "BenchWindows.h"
#include "App/LaunchOptions.h"
#include "Document/DocumentModel.h"
#include "Document/TavixDocument.h"
#include "Window/ThumbnailList.h"
#include "Window/ThumbnailStore.h"


#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QSet>

#include <cstdio>

namespace {

// The rows whose cells lie in the list's view, top to bottom.
QList<int> rowsInView(ThumbnailList &list)
{
    QList<int> rows;
    const QRect view = list.viewport()->rect();
    const int count = list.model()->rowCount();
    QModelIndex top = list.indexAt(QPoint(view.width() / 2, 1));
    for (int y = 1; !top.isValid() && y < view.height(); y += 4)
        top = list.indexAt(QPoint(view.width() / 2, y));
    for (int row = top.isValid() ? top.row() : count; row < count; ++row) {
        if (!list.visualRect(list.row(row)).intersects(view))
            break;
        rows << row;
    }
    return rows;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: sidebar-scroll-bench FILE.pdf\n", stderr);
        return 2;
    }
    BenchWindows windows;
    LaunchOptions::shared().sidebar = SidebarKind::pages;

    QElapsedTimer opening;
    opening.start();
    TavixDocument *document = windows.open(QString::fromLocal8Bit(argv[1]));
    if (!document || !document->model->window) {
        std::fputs("the file did not open in a window\n", stderr);
        return 1;
    }
    const double opened = opening.nsecsElapsed() / 1e9;
    // A tick every millisecond from the open window on: the longest time between two is how long
    // the window did not answer while its list filled (opening the window is launch, timed apart).
    StallWatch watch(1);
    DocumentModel &model = *document->model;
    model.window->resize(1000, 800);
    ThumbnailList *list = model.window->findChild<ThumbnailList *>();
    if (!list) {
        std::fputs("no Pages list\n", stderr);
        return 1;
    }
    const auto shown = [&](int row) {
        const ThumbnailLoads::Loaded *loaded = list->loads().loaded(row);
        return loaded && loaded->image && loaded->shownTheme == model.drawn();
    };
    const auto allShown = [&] {
        const QList<int> rows = rowsInView(*list);
        return !rows.isEmpty() && std::all_of(rows.begin(), rows.end(), shown);
    };

    QSet<int> seen;
    turnUntil(allShown);
    const double first = opening.nsecsElapsed() / 1e9;
    for (const int row : rowsInView(*list))
        seen.insert(row);
    QScrollBar *bar = list->verticalScrollBar();
    while (bar->value() < bar->maximum()) {
        bar->setValue(std::min(bar->maximum(), bar->value() + list->viewport()->height()));
        turnUntil(allShown);
        for (const int row : rowsInView(*list))
            seen.insert(row);
    }
    const double end = opening.nsecsElapsed() / 1e9;
    const double stall = watch.stop();

    const ThumbnailStore &store = model.thumbnails();
    const auto [low, high] = std::minmax_element(seen.begin(), seen.end());
    std::printf("pages %d\n", model.pdf.pageCount());
    std::printf("window_open_s %.3f\n", opened);
    std::printf("first_rows_s %.3f\n", first);
    std::printf("all_rows_s %.3f\n", end);
    std::printf("rows_seen %lld pages %d-%d\n", (long long)seen.size(), seen.isEmpty() ? 0 : *low + 1, seen.isEmpty() ? 0 : *high + 1);
    std::printf("longest_stall_ms %.1f\n", stall * 1000);
    std::printf("pictures_drawn %d cells_shown %lld\n", store.drawn(), (long long)seen.size());
    std::printf("cache_entries %d cache_mb %.1f\n", store.count(), store.bytes() / 1048576.0);

    BenchWindows::close(document);
    return 0;
}
