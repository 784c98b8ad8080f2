#pragma once
// Documents opened in windows for the benchmarks, as the application opens them, with the settings
// in a folder of their own. Needs the application object.

#include <App/TavixDocumentController.h>
#include <Foundation/Defaults.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

class TavixDocument;

// Runs the event loop until `done` holds.
void turnUntil(const std::function<bool()> &done);

struct BenchWindows {
    QTemporaryDir folder;
    Defaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    TavixDocumentController controller;

    BenchWindows() { controller.setDefaults(&defaults); }
    // The document of `path` with its window made; nullptr when it does not open in one.
    TavixDocument *open(const QString &path);
    // Waits for the page view's tiles, which must not outlive the document, and closes it.
    static void close(TavixDocument *document);
};

// How long the event loop went without turning, from a tick every `ms` milliseconds; the clock
// starts with the watch.
class StallWatch {
public:
    explicit StallWatch(int ms);
    // Seconds since the watch started.
    double elapsed() const { return m_clock.nsecsElapsed() / 1e9; }
    // Stops the ticks; the longest gap between two, the last one up to now included.
    double stop();

private:
    QElapsedTimer m_clock;
    QTimer m_tick;
    double m_last = 0;
    double m_longest = 0;
};
