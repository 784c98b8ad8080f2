/*
 * Adds layout and zoom keys to a PdfView, and prints, grabs and compares what it has drawn. Work
 * that needs finished tiles goes through whenDrawn, which polls from a timer, so nothing happens
 * until the event loop runs. That is why benchScroll queues its work first and then enters the
 * loop itself; the benchmark's callback later ends the loop and sets the exit code.
 */
#include "ViewerSupport.h"

#include <Foundation/Clock.h>
#include <TavixViewer/ScrollBench.h>

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

QString number(double value, int decimals) { return QString::number(value, 'f', decimals); }

// Reads the process's peak resident size, which Linux reports in kB: "VmHWM: 204800 kB" gives 200.
// Returns -1 where the file or the line is missing.
double peakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return -1;
}

} // namespace

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

void ViewerView::keyPressEvent(QKeyEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier))
        return PdfView::keyPressEvent(event);
    // Indexed by digit minus one. The first two entries match because Ctrl+1 and Ctrl+2 differ
    // only in direction. Ctrl+5 gives i = 4: twoUp, vertical, third option true, gap unchanged.
    static const PdfDisplayMode modes[] = {PdfDisplayMode::singlePageContinuous, PdfDisplayMode::singlePageContinuous,
                                           PdfDisplayMode::twoUpContinuous, PdfDisplayMode::singlePage,
                                           PdfDisplayMode::twoUp};
    const int k = event->key();
    if (k == Qt::Key_Plus || k == Qt::Key_Equal)
        zoomIn();
    else if (k == Qt::Key_Minus)
        zoomOut();
    else if (k == Qt::Key_0)
        setZoom(PdfView::Zoom::fitWidth);
    else if (k >= Qt::Key_1 && k <= Qt::Key_5) {
        const int i = k - Qt::Key_1;
        setLayoutOptions({modes[i], i == 1 ? PdfDisplayDirection::horizontal : PdfDisplayDirection::vertical,
                          i == 2 || i == 4, layoutOptions().gap});
    } else
        PdfView::keyPressEvent(event);
}

void whenDrawn(PdfView *view, std::function<void()> then)
{
    auto *timer = new QTimer(view);
    // On the heap because the lambda is not mutable and could not change an int captured by value.
    auto quiet = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, view, [view, timer, then, quiet] {
        if (!view->window()->windowHandle() || !view->window()->windowHandle()->isExposed())
            return;
        // Paints at once instead of queueing, so the pending count below is read after this
        // round's painting.
        view->viewport()->repaint();
        // Two quiet rounds in a row: the last tiles that arrived have been painted too.
        *quiet = view->pendingTiles() == 0 ? *quiet + 1 : 0;
        if (*quiet < 2)
            return;
        // Deletion is deferred because this code runs inside the timer's own signal.
        timer->deleteLater();
        then();
    });
    timer->start(5);
}

QImage grabShownPage(PdfView &view, int page)
{
    // Rounds outward to whole pixels, then clips to the viewport.
    const QRect shown = view.pageRect(page).toAlignedRect().intersected(view.viewport()->rect());
    const QPoint global = view.viewport()->mapToGlobal(shown.topLeft());
    return view.screen()
        ->grabWindow(0, global.x(), global.y(), shown.width(), shown.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Compares only the area both images share. A channel going from 10 to 12 passes; 10 to 13 counts
// the pixel once.
qint64 differingPixels(const QImage &a, const QImage &b)
{
    qint64 differ = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))}) > 2)
                ++differ;
        }
    return differ;
}

// The scroll benchmark of the application; its report, then the peak memory and the tile cache on
// standard output.
int benchScroll(PdfView &view)
{
    view.setZoom(PdfView::Zoom::fitWidth);
    view.goToPage(0);
    // Lives until exec() returns, so the report still exists when the callback reads it.
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("bench.txt"));
    whenDrawn(&view, [&view, out] {
        auto *bench = new ScrollBench(&view, out, [&view, out](bool finished) {
            QFile report(out);
            if (report.open(QIODevice::ReadOnly))
                std::fputs(report.readAll().constData(), stdout);
            say(QStringLiteral("peak_memory_mb %1").arg(number(peakMegabytes(), 0)));
            say(QStringLiteral("tile_cache_mb %1").arg(number(view.cachedBytes() / 1048576.0, 0)));
            QCoreApplication::exit(finished ? 0 : 1);
        }, Clock::real());
        bench->setParent(&view);
        bench->start();
    });
    return QCoreApplication::exec();
}
