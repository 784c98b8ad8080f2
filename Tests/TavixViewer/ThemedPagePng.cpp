// Development command: one page of a PDF drawn in all eight themes, written as PNG files, with a
// check that each file's paper (the page's four corners) is that theme's paper. Not part of the product.
//
//   themed-page-png FILE.pdf PAGE OUTDIR [SCALE]     PAGE from 1; writes OUTDIR/page-PAGE-THEME.png

#include <Pdf/PdfDocument.h>
#include <Pdf/PdfFailure.h>
#include <TavixViewer/PageDrawing.h>
#include <TavixViewer/PageTheme.h>
#include <TavixViewer/ThemedPages.h>

#include <QDir>
#include <QCoreApplication>
#include <QImage>

#include <cstdio>

// Exits with 2 for bad arguments and 1 for a PDF that cannot be read, a file that cannot be
// written or a wrong paper. A wrong paper does not stop the loop, so the other themes are still
// written and reported.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 3 || args.size() > 4) {
        std::fputs("usage: themed-page-png FILE.pdf PAGE OUTDIR [SCALE]\n", stderr);
        return 2;
    }
    // Text that is not a number becomes 0 and so index -1, which the range check below turns away.
    const int index = args[1].toInt() - 1;
    const double scale = args.value(3, QStringLiteral("1.5")).toDouble();
    try {
        const PdfDocument document = PdfDocument::open(args[0]);
        // Written as !(scale > 0) so that NaN is refused along with 0 and negative values.
        if (index < 0 || index >= document.pageCount() || !(scale > 0)) {
            std::fputs("no such page, or a scale that is not above 0\n", stderr);
            return 2;
        }
        const PdfPage page = document.page(index);
        const QRectF whole(QPointF(0, 0), page.geometry().displaySize());
        const ThemedPages pages;
        QDir().mkpath(args[2]);
        bool good = true;
        for (PageTheme theme : PageTheme::allCases()) {
            // The theme is shared drawing state and not an argument of draw, so it has to be set
            // first.
            PageDrawing::setTheme(theme);
            const QString file = QDir(args[2]).filePath(QStringLiteral("page-%1-%2.png").arg(index + 1).arg(theme.rawValue()));
            if (!pages.draw(page, whole, scale).save(file)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                return 1;
            }
            // Reads the file back, so the check covers what was saved and not the image in memory.
            const QImage written(file);
            // Samples one fiftieth in from each edge: 18 and 23 pixels for an image of 918 x 1188.
            // The page must be blank at those four points for the check to pass.
            const int inX = written.width() / 50, inY = written.height() / 50;
            const QColor want = theme.paper();
            QStringList corners;
            bool paper = true;
            for (QPoint p : {QPoint(inX, inY), QPoint(written.width() - 1 - inX, inY), QPoint(inX, written.height() - 1 - inY),
                             QPoint(written.width() - 1 - inX, written.height() - 1 - inY)}) {
                const QColor got = written.pixelColor(p);
                paper = paper && std::abs(got.red() - want.red()) <= 1 && std::abs(got.green() - want.green()) <= 1
                    && std::abs(got.blue() - want.blue()) <= 1;
                corners << got.name();
            }
            good = good && paper;
            std::printf("%s: %s, paper %s, corners %s\n", qPrintable(theme.rawValue()), qPrintable(file),
                        paper ? "as the theme's" : "WRONG", qPrintable(corners.join(u' ')));
        }
        return good ? 0 : 1;
    } catch (const PdfFailure &failure) {
        std::fprintf(stderr, "cannot read %s (engine failure %d)\n", qPrintable(args[0]), int(failure.kind));
        return 1;
    }
}
