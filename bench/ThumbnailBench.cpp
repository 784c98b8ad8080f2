// Thumbnails of a PDF's pages as the sidebar makes them (width 100 points at scale 2, themed
// drawing), one after the other on one thread; bench/thumbnails.sh runs it beside
// `pdftoppm -scale-to-x 200`.
//
//   thumbnail-bench FILE.pdf THEME [FIRST LAST]     pages from 1; prints pages and seconds

#include <Pdf/PdfDocument.h>
#include <Pdf/PdfFailure.h>
#include <TavixViewer/PageDrawing.h>
#include <TavixViewer/PageSidebar.h>
#include <TavixViewer/ThemedPages.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const auto theme = PageTheme::fromRawValue(args.value(1));
    if ((args.size() != 2 && args.size() != 4) || !theme) {
        std::fputs("usage: thumbnail-bench FILE.pdf THEME [FIRST LAST]\n", stderr);
        return 2;
    }
    try {
        const PdfDocument document = PdfDocument::open(args[0]);
        const int first = args.size() == 4 ? args[2].toInt() : 1;
        const int last = args.size() == 4 ? std::min(args[3].toInt(), document.pageCount()) : document.pageCount();
        PageDrawing::setTheme(*theme);
        const ThemedPages pages;
        QElapsedTimer clock;
        clock.start();
        int made = 0;
        for (int i = first - 1; i < last; ++i)
            made += PageThumbnail::image(pages, document.page(i), 100, 2) ? 1 : 0;
        std::printf("%d pages in %.3f s (%d thumbnails)\n", last - first + 1, clock.nsecsElapsed() / 1e9, made);
        return made == last - first + 1 ? 0 : 1;
    } catch (const PdfFailure &failure) {
        std::fprintf(stderr, "cannot read %s (engine failure %d)\n", qPrintable(args[0]), int(failure.kind));
        return 1;
    }
}
