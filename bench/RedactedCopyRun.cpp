// The redacted copy as the window makes it: a document opened offscreen, the marks added to its
// page view, and Save Redacted Copy's work timed with the longest wait of the event loop.

#include "BenchWindows.h"
#include "RedactedCopyRun.h"

#include <Commands/RedactTools.h>
#include <Document/DocumentModel.h>
#include <Document/TavixDocument.h>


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
    StallWatch watch(5);
    std::optional<RedactOutcome> outcome;
    document->redactedCopy(windows.folder.filePath(QStringLiteral("copy.pdf")), [&](const RedactOutcome &o) { outcome = o; });
    turnUntil([&] { return outcome.has_value(); });
    const double total = watch.elapsed();
    const double gap = watch.stop();

    BenchWindows::close(document);
    return WindowRun{total, gap, outcome->kind == RedactOutcome::Kind::saved ? outcome->notes.value_or(QStringLiteral("saved"))
                                                                              : outcome->message};
}
