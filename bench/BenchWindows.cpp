#include "BenchWindows.h"

#include "Annotate/AnnotatingPDFView.h"
#include "Document/DocumentModel.h"
#include "Document/TavixDocument.h"

#include <QCoreApplication>

void turnUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

TavixDocument *BenchWindows::open(const QString &path)
{
    TavixDocument *document = nullptr;
    bool opened = false;
    controller.openDocument(path, true, [&](Document *d, const std::optional<DocumentFailure> &) {
        document = qobject_cast<TavixDocument *>(d);
        opened = true;
    });
    turnUntil([&] { return opened; });
    return document && document->model ? document : nullptr;
}

void BenchWindows::close(TavixDocument *document)
{
    if (!document)
        return;
    if (document->model)
        turnUntil([&] { return document->model->pdfView()->pendingTiles() == 0; });
    document->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

StallWatch::StallWatch(int ms)
{
    m_clock.start();
    m_tick.setTimerType(Qt::PreciseTimer);
    m_tick.setInterval(ms);
    QObject::connect(&m_tick, &QTimer::timeout, [this] {
        const double now = elapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    });
    m_tick.start();
}

double StallWatch::stop()
{
    m_tick.stop();
    return std::max(m_longest, elapsed() - m_last);
}
