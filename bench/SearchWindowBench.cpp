// The Search Folder window offscreen, as the user drives it: one indexing pass over a folder from
// an empty database (with the longest the event loop went without a turn during it), then each
// query typed into the field, timed from the field's change to the results being shown. The
// debounce runs on a virtual clock that is advanced at once, so the times are the window's own.
//   search-window-bench DATABASE FOLDER QUERY...
// Prints "pass SECONDS gap MILLISECONDS" and "query MEDIAN_MILLISECONDS".

#include "Search/SearchWindowController.h"

#include <Foundation/Defaults.h>
#include <TavixSearch/PdfPageTexts.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: search-window-bench DATABASE FOLDER QUERY...\n");
        return 1;
    }
    QTemporaryDir settings;
    Defaults defaults(settings.filePath(QStringLiteral("defaults.json")));
    VirtualClock clock;
    SearchWindowController window({&clock, &defaults, readPdfPageTexts, [](SearchIndex &index) { index.optimize(); },
                                   arguments[1]});
    bool indexed = false, shown = false;
    window.onIndexed = [&] { indexed = true; };
    window.onResults = [&] { shown = true; };
    const auto runUntil = [&](const bool &flag) {
        while (!flag)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    };

    // A 1 ms timer ticks on every turn the loop gets: the longest gap between ticks is the
    // longest the window was not answering.
    QElapsedTimer timer;
    qint64 last = 0, gap = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = timer.nsecsElapsed();
        gap = std::max(gap, now - last);
        last = now;
    });
    timer.start();
    ticks.start(1);
    window.use(arguments[2]);
    runUntil(indexed);
    const double pass = double(timer.nsecsElapsed()) / 1e9;
    ticks.stop();
    std::printf("pass %.3f gap %.1f\n", pass, double(gap) / 1e6);

    QList<double> times;
    for (const QString &query : arguments.mid(3)) {
        shown = false;
        QElapsedTimer one;
        one.start();
        window.field()->setText(query);
        clock.advance(SearchWindowController::debounce);
        runUntil(shown);
        times.append(double(one.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf("query %.2f\n", times[(times.size() - 1) / 2]);
    return 0;
}
