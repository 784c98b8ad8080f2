// Delete Page as the window runs it: the document opened offscreen, then page 3 deleted through
// the page-rewrite pipeline (save, rewrite, check, swap, reopen). bench/page-delete.sh runs it
// beside `lorewick-page-edit` and `qpdf --empty --pages IN 1-2,4-z -- OUT` under /usr/bin/time.
//
//   page-delete-bench FILE.pdf      the file is changed; prints the command's own seconds
//   page-delete-bench --extract PAGES FILE.pdf OUT.pdf
//                                   Extract Pages with the typed list PAGES (such as "3, 1-2")

#include "BenchWindows.h"
#include "Commands/PageTools.h"
#include "Document/DocumentModel.h"
#include "Document/TavixDocument.h"

#include <TavixPDF/PageTreePlan.h>

#include <QApplication>
#include <QElapsedTimer>

#include <qcoro/qcorotask.h>

#include <cstdio>

namespace {

QCoro::Task<> deleteThird(TavixDocument &document, int count, std::optional<PageTools::Outcome> &outcome)
{
    QList<PageTree::Item> plan = PageTools::all(count);
    plan.removeAt(2);
    auto changing = document.changePages(plan, QStringLiteral("Delete Page"), 3);
    outcome = co_await std::move(changing);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const bool extract = arguments.value(0) == u"--extract";
    if (arguments.size() != (extract ? 4 : 1)) {
        std::fputs("usage: page-delete-bench [--extract PAGES] FILE.pdf [OUT.pdf]\n", stderr);
        return 2;
    }
    BenchWindows windows;
    TavixDocument *document = windows.open(arguments.value(extract ? 2 : 0));
    if (!document || document->model->pdf.pageCount() < 3) {
        std::fputs("the file did not open in a window, or has fewer than 3 pages\n", stderr);
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    if (extract) {
        const std::optional<QList<int>> pages = PageTree::pages(arguments[1], document->model->pdf.pageCount());
        if (!pages) {
            std::fputs("not pages of this PDF\n", stderr);
            return 1;
        }
        if (const std::optional<QString> message = document->extractPages(*pages, arguments[3])) {
            std::fprintf(stderr, "failed: %s\n", qPrintable(*message));
            return 1;
        }
        std::printf("extract_s %.3f\n", clock.nsecsElapsed() / 1e9);
        BenchWindows::close(document);
        return 0;
    }
    std::optional<PageTools::Outcome> outcome;
    auto task = deleteThird(*document, document->model->pdf.pageCount(), outcome);
    turnUntil([&] { return outcome.has_value(); });
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (outcome->kind != PageTools::Outcome::Kind::done) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(outcome->message));
        return 1;
    }
    std::printf("command_s %.3f\n", seconds);
    BenchWindows::close(outcome->document);
    return 0;
}
