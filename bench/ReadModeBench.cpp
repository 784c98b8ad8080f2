// Read mode on real PDFs as the window enters it: the book built on its worker and shown in its web
// page, timed to the preview (long builds only) and to the book being ready; then the same PDF
// opened again from the book cache. bench/read-mode.sh runs it beside `pdftohtml -s -i`.
//
//   read-mode-bench FILE.pdf...
// Prints per file: "file NAME pages N preview_s S|- ready_s S source built|cache|failed", then the
// same for the reopening.

#include "ReadMode/BookSession.h"

#include <Pdf/PdfDocument.h>
#include <Pdf/PdfFailure.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

// One entry into Read mode; false when the file does not open.
bool enter(const QString &path, const BookCache &cache, const char *what)
{
    std::optional<PdfDocument> pdf;
    try {
        pdf = PdfDocument::open(path);
    } catch (const PdfFailure &) {
        return false;
    }
    const int pages = pdf->pageCount();
    BookSession::Setup setup = BookSession::Setup::standard();
    setup.cache = cache;
    setup.keepsBooks = [] { return true; };
    QElapsedTimer clock;
    clock.start();
    BookSession session(path, std::move(pdf), setup);
    session.webView()->resize(900, 800);
    session.webView()->show();
    // Sleeps until the session is ready or has failed (processEvents with a time limit would spin
    // a core while the page loads, slowing what it measures).
    if (session.status().kind == BookSession::Status::Kind::building) {
        QEventLoop wait;
        QObject::connect(&session, &BookSession::statusChanged, &wait, &QEventLoop::quit);
        QTimer::singleShot(600'000, &wait, &QEventLoop::quit);
        wait.exec();
    }
    const double ready = clock.nsecsElapsed() / 1e9;
    const bool failed = session.status().kind != BookSession::Status::Kind::ready;
    const std::optional<double> preview = session.previewIn();
    std::printf("%s %s pages %d preview_s %s ready_s %.3f source %s\n", what, qPrintable(QFileInfo(path).fileName()), pages,
                preview ? qPrintable(QString::number(*preview, 'f', 3)) : "-", ready,
                failed ? "failed" : qPrintable(session.source()));
    std::fflush(stdout);
    session.close();
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: read-mode-bench FILE.pdf...\n", stderr);
        return 2;
    }
    QTemporaryDir folder;
    const BookCache cache(folder.path());
    for (int i = 1; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        if (enter(path, cache, "file")) {
            BookSession::finishStoppedBuilds(); // the book is stored once it has been shown
            enter(path, cache, "again");
        }
    }
    return 0;
}
