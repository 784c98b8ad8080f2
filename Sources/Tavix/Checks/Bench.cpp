/*
 * Times the launch and hands the same report over to the scroll benchmark, and separately draws
 * one page to a PNG. A run first clears the old report, then writes the launch lines, hooks the
 * first page draw and starts scrolling two seconds later. The draw hook fires on another thread,
 * so its lines reach the report through the event queue.
 */
#include "Bench.h"

#include "CheckFrame.h"
#include "Annotate/AnnotatingPDFView.h"
#include "App/LaunchOptions.h"
#include "Document/DocumentModel.h"

#include <App/DocumentController.h>
#include <Foundation/Clock.h>
#include <Pdf/PdfDocument.h>
#include <Pdf/PdfFailure.h>
#include <Pdf/PdfPage.h>
#include <TavixViewer/PageDrawing.h>
#include <TavixViewer/ProcessProbe.h>
#include <TavixViewer/ScrollBench.h>
#include <TavixViewer/ThemedPages.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointer>

namespace Bench {

namespace {

QString seconds(double value) { return QString::number(value, 'f', 3); }

// With "--bench-quit": quits as the Quit command does, or with status 1 when the benchmark could
// not finish.
void quitAfter(bool finished)
{
    if (!LaunchOptions::shared().benchQuit)
        return;
    if (!finished) {
        QCoreApplication::exit(1);
        return;
    }
    // Quits only when every document agreed to close; otherwise the application keeps running.
    DocumentController::shared()->reviewAndCloseAll([](bool all) {
        if (all)
            QCoreApplication::quit();
    });
}

} // namespace

void removeReport(const QString &out)
{
    const QFileInfo info(out);
    // isFile() looks through a link, so a link to a folder or to nothing is caught by isSymLink()
    // alone.
    if (info.isSymLink() || info.isFile())
        QFile::remove(out);
}

void run(DocumentModel &model, const QString &out)
{
    removeReport(out);
    // Lives as long as the application.
    auto *bench = new ScrollBench(model.pdfView(), out, quitAfter, CheckFrame::clock());
    // The application object owns the benchmark, so closing the document window does not delete
    // it.
    bench->setParent(QCoreApplication::instance());
    bench->write(QStringLiteral("window_made_s"), seconds(ProcessProbe::sinceLaunch()));
    bench->write(QStringLiteral("page_theme"), PageDrawing::theme().rawValue());
    // Called on a drawing thread: the time is read there, the lines are written on the GUI thread.
    PageDrawing::onFirstDraw([bench = QPointer<ScrollBench>(bench)](double drawSeconds) {
        const double drawn = ProcessProbe::sinceLaunch();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [bench, drawn, drawSeconds] {
            // The benchmark may be gone by the time the queued call runs.
            if (!bench)
                return;
            bench->write(QStringLiteral("first_page_drawn_s"), seconds(drawn));
            bench->write(QStringLiteral("first_page_draw_ms"), QString::number(drawSeconds * 1000, 'f', 1));
        }, Qt::QueuedConnection);
    });
    CheckFrame::clock().after(2, bench, [bench] { bench->start(); });
}

void snapshot(DocumentModel &model, const QString &path)
{
    const AnnotatingPDFView *view = model.pdfView();
    if (!view || !view->document() || view->pageCount() == 0)
        return;
    try {
        // A view without a current page reports a negative index, which becomes 0, the first page.
        const PdfPage page = view->page(std::max(0, view->currentPage()));
        const PdfPageGeometry geometry = page.geometry();
        const QRectF media = geometry.mapRect(geometry.mediaBox(), PdfSpace::user, PdfSpace::displayDown);
        const QImage image = model.themedPages()->draw(page, media, 2);
        if (!image.isNull())
            image.save(path, "PNG");
    } catch (const PdfFailure &) {
    }
}

} // namespace Bench
