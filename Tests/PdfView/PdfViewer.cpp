// The development viewer: a PDF in a window with the page view. Not part of the product.
//
//   pdfview-viewer FILE.pdf                        a window; Ctrl++ / Ctrl+- zoom, Ctrl+0 fits the width,
//                                                  Ctrl+1 … Ctrl+5 the five layouts
//   pdfview-viewer --screenshot-check FILE.pdf OUT.png
//                                                  under X: page 1 on screen against a direct render (exit 0 when equal)
//   pdfview-viewer --bench-scroll FILE.pdf [SECONDS] [SPEED]
//                                                  scrolls at SPEED points per second and prints frame times

#include <Pdf/PdfDocument.h>
#include <Pdf/PdfFailure.h>
#include <PdfView/PdfView.h>

#include <QApplication>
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

namespace {

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

QString number(double value, int decimals) { return QString::number(value, 'f', decimals); }

// Calls `then` once the window is on screen and every tile it shows has been drawn.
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

class Window : public PdfView {
public:
    using PdfView::PdfView;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->modifiers() & Qt::ControlModifier) {
            static const PdfDisplayMode modes[] = {PdfDisplayMode::singlePageContinuous, PdfDisplayMode::singlePageContinuous,
                                                   PdfDisplayMode::twoUpContinuous, PdfDisplayMode::singlePage,
                                                   PdfDisplayMode::twoUp};
            const int k = event->key();
            if (k == Qt::Key_Plus || k == Qt::Key_Equal)
                return zoomIn();
            if (k == Qt::Key_Minus)
                return zoomOut();
            if (k == Qt::Key_0)
                return setZoom(Zoom::fitWidth);
            if (k >= Qt::Key_1 && k <= Qt::Key_5) {
                const int i = k - Qt::Key_1;
                setLayoutOptions({modes[i], i == 1 ? PdfDisplayDirection::horizontal : PdfDisplayDirection::vertical,
                                  i == 2 || i == 4, layoutOptions().gap});
                return;
            }
        }
        PdfView::keyPressEvent(event);
    }
};

// Page 1 as the screen shows it against the page rendered directly at the same scale.
int screenshotCheck(Window &view, const QString &out)
{
    view.setZoom(PdfView::Zoom::explicitScale);
    view.setScaleFactor(1);
    view.goToPage(0);
    whenDrawn(&view, [&view, out] {
        const QRect page = view.pageRect(0).toAlignedRect().intersected(view.viewport()->rect());
        const QPoint global = view.viewport()->mapToGlobal(page.topLeft());
        QScreen *screen = view.screen();
        const QImage shot = screen->grabWindow(0, global.x(), global.y(), page.width(), page.height())
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32);
        shot.save(out);
        const double dpr = view.viewport()->devicePixelRatioF();
        PdfRenderOptions options;
        options.scale = dpr;
        const QImage direct = view.page(0).render(options).copy(QRect(QPoint(0, 0), shot.size()));
        qint64 differ = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QRgb a = shot.pixel(x, y), b = direct.pixel(x, y);
                if (std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}) > 2)
                    ++differ;
            }
        const qint64 all = qint64(shot.width()) * shot.height();
        say(QStringLiteral("screenshot %1x%2, direct render %3x%4, pixels that differ: %5 of %6")
                .arg(shot.width()).arg(shot.height()).arg(direct.width()).arg(direct.height()).arg(differ).arg(all));
        const bool same = all > 100000 && shot.size() == direct.size() && differ == 0;
        QCoreApplication::exit(same ? 0 : 1);
    });
    return QApplication::exec();
}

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

// Scrolls at `speed` points per second for `seconds`, one frame every 60th of a second on a
// precise timer, each frame painted at once; frame time = from one painted frame to the next.
int benchScroll(Window &view, double seconds, double speed)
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
    return QApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString mode;
    if (!args.isEmpty() && args.first().startsWith(QLatin1String("--")))
        mode = args.takeFirst();
    if (args.isEmpty() || (mode == QLatin1String("--screenshot-check") && args.size() < 2)) {
        std::fputs("usage: pdfview-viewer [--screenshot-check FILE.pdf OUT.png | --bench-scroll FILE.pdf [SECONDS] [SPEED]] FILE.pdf\n",
                   stderr);
        return 2;
    }
    Window view;
    try {
        view.setDocument(PdfDocument::open(args.first()));
    } catch (const PdfFailure &failure) {
        std::fprintf(stderr, "cannot open %s (engine failure %d)\n", qPrintable(args.first()), int(failure.kind));
        return 1;
    }
    view.setWindowTitle(args.first());
    view.resize(800, 600);
    view.setZoom(PdfView::Zoom::fitWidth);
    view.show();
    if (mode == QLatin1String("--screenshot-check")) {
        view.resize(900, 1000);
        return screenshotCheck(view, args.value(1));
    }
    if (mode == QLatin1String("--bench-scroll"))
        return benchScroll(view, args.value(1, QStringLiteral("10")).toDouble(), args.value(2, QStringLiteral("4000")).toDouble());
    return QApplication::exec();
}
