#include "ViewerSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

QString number(double value, int decimals) { return QString::number(value, 'f', decimals); }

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

double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min<qsizetype>(values.size() - 1, qsizetype(p * values.size()))];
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
    auto quiet = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, view, [view, timer, then, quiet] {
        if (!view->window()->windowHandle() || !view->window()->windowHandle()->isExposed())
            return;
        view->viewport()->repaint();
        // Two quiet rounds in a row: the last tiles that arrived have been painted too.
        *quiet = view->pendingTiles() == 0 ? *quiet + 1 : 0;
        if (*quiet < 2)
            return;
        timer->deleteLater();
        then();
    });
    timer->start(5);
}

QImage grabShownPage(PdfView &view, int page)
{
    const QRect shown = view.pageRect(page).toAlignedRect().intersected(view.viewport()->rect());
    const QPoint global = view.viewport()->mapToGlobal(shown.topLeft());
    return view.screen()
        ->grabWindow(0, global.x(), global.y(), shown.width(), shown.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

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

// One frame every 60th of a second on a precise timer, each frame painted at once; frame time =
// from one painted frame to the next.
int benchScroll(PdfView &view, double seconds, double speed)
{
    view.setZoom(PdfView::Zoom::fitWidth);
    view.goToPage(0);
    whenDrawn(&view, [&view, seconds, speed] {
        auto *timer = new QTimer(&view);
        timer->setTimerType(Qt::PreciseTimer);
        auto clock = std::make_shared<QElapsedTimer>();
        auto frames = std::make_shared<QList<double>>();
        auto paints = std::make_shared<QList<double>>();
        auto last = std::make_shared<double>(0);     // when the last frame was painted
        auto scrolled = std::make_shared<double>(0); // the time the scroll position stands for
        auto position = std::make_shared<double>(view.verticalScrollBar()->value());
        clock->start();
        QObject::connect(timer, &QTimer::timeout, &view, [=, &view] {
            const double now = clock->nsecsElapsed() / 1e9;
            *position += (now - *scrolled) * speed * view.scaleFactor();
            *scrolled = now;
            view.verticalScrollBar()->setValue(int(std::lround(*position)));
            QElapsedTimer paint;
            paint.start();
            view.viewport()->repaint();
            paints->append(paint.nsecsElapsed() / 1e6);
            const double end = clock->nsecsElapsed() / 1e9;
            frames->append((end - *last) * 1000);
            *last = end;
            if (end < seconds && view.verticalScrollBar()->value() < view.verticalScrollBar()->maximum())
                return;
            timer->stop();
            const double period = 1000.0 / 60;
            frames->removeFirst(); // from the start of the clock, not a frame
            const qsizetype slow = std::count_if(frames->begin(), frames->end(), [&](double f) { return f > 1.5 * period; });
            say(QStringLiteral("frames %1 over %2 s, scrolled to page %3 of %4").arg(frames->size()).arg(number(end, 1))
                    .arg(view.currentPage() + 1).arg(view.pageCount()));
            say(QStringLiteral("frame time median %1 ms, 95th percentile %2 ms, frames over 1.5 x 16.67 ms: %3 (%4 %)")
                    .arg(number(percentile(*frames, 0.5), 2), number(percentile(*frames, 0.95), 2)).arg(slow)
                    .arg(number(100.0 * slow / std::max<qsizetype>(1, frames->size()), 1)));
            say(QStringLiteral("paint time median %1 ms, 95th percentile %2 ms")
                    .arg(number(percentile(*paints, 0.5), 2), number(percentile(*paints, 0.95), 2)));
            say(QStringLiteral("peak memory %1 MiB, tile cache %2 MiB")
                    .arg(number(peakMegabytes(), 0), number(view.cachedBytes() / 1048576.0, 0)));
            QCoreApplication::exit(0);
        });
        timer->start(int(std::lround(1000.0 / 60)));
    });
    return QCoreApplication::exec();
}
