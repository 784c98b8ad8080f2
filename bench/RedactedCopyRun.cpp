// The redacted copy as the window makes it: a document opened offscreen, the marks added to its
// page view, and Save Redacted Copy's work timed with the longest wait of the event loop.

#include "Annotate/AnnotatingPDFView.h"
#include "RedactedCopyRun.h"

#include <App/TavixDocumentController.h>
#include <Commands/RedactTools.h>
#include <Document/DocumentModel.h>
#include <Document/TavixDocument.h>
#include <Foundation/Defaults.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

namespace {

void turnUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

} // namespace

std::optional<WindowRun> redactedCopyInWindow(const QString &path, const Redaction::Marks &marks)
{
    QTemporaryDir folder;
    Defaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    TavixDocumentController controller;
    controller.setDefaults(&defaults);
    TavixDocument *document = nullptr;
    bool opened = false;
    controller.openDocument(path, true, [&](Document *d, const std::optional<DocumentFailure> &) {
        document = qobject_cast<TavixDocument *>(d);
        opened = true;
    });
    turnUntil([&] { return opened; });
    if (!document || !document->model)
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
    document->redactedCopy(folder.filePath(QStringLiteral("copy.pdf")), [&](const RedactOutcome &o) { outcome = o; });
    turnUntil([&] { return outcome.has_value(); });
    const double total = clock.nsecsElapsed() / 1e9;
    tick.stop();
    gap = std::max(gap, total - last);

    // Tiles still being drawn must not outlive the document.
    turnUntil([&] { return document->model->pdfView()->pendingTiles() == 0; });
    document->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return WindowRun{total, gap, outcome->kind == RedactOutcome::Kind::saved ? outcome->notes.value_or(QStringLiteral("saved"))
                                                                              : outcome->message};
}
