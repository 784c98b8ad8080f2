// The redacted copy as the window makes it: a document opened offscreen, the marks added to its
// page view, and Save Redacted Copy's work timed with the longest wait of the event loop.

#include "BenchWindows.h"
#include "RedactedCopyRun.h"

#include <Commands/RedactTools.h>
#include <Document/DocumentModel.h>
#include <Document/TavixDocument.h>

#include <QElapsedTimer>
#include <QTimer>

std::optional<WindowRun> redactedCopyInWindow(const QString &path, const Redaction::Marks &marks)
{
    BenchWindows windows;
    TavixDocument *document = windows.open(path);
    if (!document)
        return std::nullopt;
    QMap<int, QList<QRectF>> rects;
    for (const auto &[page, list] : marks)
        rects[page] = list;
    document->addRedactions(rects, false);

    // A tick every 5 ms: the longest time between two is how long the window did not answer.
    QElapsedTimer clock;
    clock.start();
    double last = 0, gap = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double now = clock.nsecsElapsed() / 1e9;
        gap = std::max(gap, now - last);
        last = now;
    });
    tick.start();
    std::optional<RedactOutcome> outcome;
    document->redactedCopy(windows.folder.filePath(QStringLiteral("copy.pdf")), [&](const RedactOutcome &o) { outcome = o; });
    turnUntil([&] { return outcome.has_value(); });
    const double total = clock.nsecsElapsed() / 1e9;
    tick.stop();
    gap = std::max(gap, total - last);

    BenchWindows::close(document);
    return WindowRun{total, gap, outcome->kind == RedactOutcome::Kind::saved ? outcome->notes.value_or(QStringLiteral("saved"))
                                                                              : outcome->message};
}
