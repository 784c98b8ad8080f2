// Pages of a PDF drawn whole through the themed drawing, one after the other on one thread, as
// bench/themes.sh runs it beside `mutool draw -I`. Each run starts with no page studied.
//
//   themed-draw-bench FILE.pdf DPI THEME [FIRST LAST]     pages from 1; prints pages and seconds

#include <Pdf/PdfDocument.h>
#include <Pdf/PdfFailure.h>
#include <TavixViewer/PageDrawing.h>
#include <TavixViewer/PageTheme.h>
#include <TavixViewer/ThemedPages.h>

#include <QElapsedTimer>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const auto theme = PageTheme::fromRawValue(args.value(2));
    if ((args.size() != 3 && args.size() != 5) || !theme) {
        std::fputs("usage: themed-draw-bench FILE.pdf DPI THEME [FIRST LAST]\n", stderr);
        return 2;
    }
    try {
        const PdfDocument document = PdfDocument::open(args[0]);
        const double scale = args[1].toDouble() / 72;
        const int first = args.size() == 5 ? args[3].toInt() : 1;
        const int last = args.size() == 5 ? std::min(args[4].toInt(), document.pageCount()) : document.pageCount();
        PageDrawing::setTheme(*theme);
        const ThemedPages pages;
        QElapsedTimer clock;
        clock.start();
        qint64 pixels = 0;
        for (int i = first - 1; i < last; ++i) {
            const PdfPage page = document.page(i);
            pixels += pages.draw(page, QRectF(QPointF(0, 0), page.geometry().displaySize()), scale).sizeInBytes();
        }
        std::printf("%d pages in %.3f s (%.0f MB of pixels)\n", last - first + 1, clock.nsecsElapsed() / 1e9, pixels / 1e6);
        return 0;
    } catch (const PdfFailure &failure) {
        std::fprintf(stderr, "cannot read %s (engine failure %d)\n", qPrintable(args[0]), int(failure.kind));
        return 1;
    }
}
