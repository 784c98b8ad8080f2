// The development viewer: a PDF in a window with the page view. Not part of the product.
//
//   pdfview-viewer FILE.pdf                        a window; Ctrl++ / Ctrl+- zoom, Ctrl+0 fits the width,
//                                                  Ctrl+1 … Ctrl+5 the five layouts
//   pdfview-viewer --screenshot-check FILE.pdf OUT.png
//                                                  under X: page 1 on screen against a direct render (exit 0 when equal)
//   pdfview-viewer --bench-scroll FILE.pdf         the application's scroll benchmark (800 × 600, fit width),
//                                                  its lines on standard output

#include "ViewerSupport.h"

#include <Pdf/PdfDocument.h>
#include <Pdf/PdfFailure.h>
#include <PdfView/PdfView.h>

#include <QApplication>

#include <cstdio>

namespace {

// Page 1 as the screen shows it against the page rendered directly at the same scale.
int screenshotCheck(ViewerView &view, const QString &out)
{
    view.setZoom(PdfView::Zoom::explicitScale);
    view.setScaleFactor(1);
    view.goToPage(0);
    whenDrawn(&view, [&view, out] {
        const QImage shot = grabShownPage(view, 0);
        shot.save(out);
        PdfRenderOptions options;
        options.scale = view.viewport()->devicePixelRatioF();
        const QImage direct = view.page(0).render(options).copy(QRect(QPoint(0, 0), shot.size()));
        const qint64 differ = differingPixels(shot, direct);
        const qint64 all = qint64(shot.width()) * shot.height();
        say(QStringLiteral("screenshot %1x%2, direct render %3x%4, pixels that differ: %5 of %6")
                .arg(shot.width()).arg(shot.height()).arg(direct.width()).arg(direct.height()).arg(differ).arg(all));
        const bool same = all > 100000 && shot.size() == direct.size() && differ == 0;
        QCoreApplication::exit(same ? 0 : 1);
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
        std::fputs("usage: pdfview-viewer [--screenshot-check FILE.pdf OUT.png | --bench-scroll FILE.pdf] FILE.pdf\n",
                   stderr);
        return 2;
    }
    ViewerView view;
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
        return benchScroll(view);
    return QApplication::exec();
}
