// Times a viewer from its launch to the first page on screen, the same way for any program:
// starts it, grabs the X screen every few milliseconds, and stops at the first grab that shows
// a page's text (many sharp dark-light edges; a blank window, a backdrop or a blurred placeholder
// has few). Prints the milliseconds, or "timeout".
//
//   pdfview-first-paint [--edges N] PROGRAM ARGS...

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// Horizontal neighbours on every second row whose grey levels differ by more than 96.
int sharpEdges(const QImage &image)
{
    int edges = 0;
    for (int y = 0; y < image.height(); y += 2) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 1; x < image.width(); ++x)
            if (std::abs(qGray(row[x]) - qGray(row[x - 1])) > 96)
                ++edges;
    }
    return edges;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int needed = 3000;
    if (args.size() > 1 && args.first() == QLatin1String("--edges")) {
        args.removeFirst();
        needed = args.takeFirst().toInt();
    }
    if (args.isEmpty()) {
        std::fputs("usage: pdfview-first-paint [--edges N] PROGRAM ARGS...\n", stderr);
        return 2;
    }
    QScreen *screen = QGuiApplication::primaryScreen();
    if (sharpEdges(screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32)) >= needed) {
        std::fputs("the screen shows text before the program starts\n", stderr);
        return 1;
    }
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    child.start(args.first(), args.mid(1));
    QTimer poll;
    int result = 1;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const qint64 ns = clock.nsecsElapsed();
        if (sharpEdges(screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32)) >= needed) {
            std::printf("%.1f\n", ns / 1e6);
            result = 0;
        } else if (ns < 30'000'000'000 && child.state() != QProcess::NotRunning) {
            return;
        } else {
            std::puts("timeout");
        }
        poll.stop();
        child.kill();
        child.waitForFinished(5000);
        QCoreApplication::exit(result);
    });
    poll.start(2);
    return QGuiApplication::exec();
}
