// Seconds per page of recognising rendered PDF pages: whole-page recognition (the first pass, the
// band re-reads and the side reads) and a single pass, both through the recognition child, beside
// the tesseract command run on the same images as PNG files, all in one run.

#include <TavixPDF/OCRHelper.h>
#include <TavixPDF/PageOCR.h>

#include <Foundation/Numbers.h>
#include <Pdf/PdfDocument.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>

namespace {

struct Page {
    QImage image;
    QSizeF size;
    QString png;
};

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QStringList files;
    for (int i = 1; i < argc; ++i)
        files.append(QString::fromLocal8Bit(argv[i]));
    if (files.isEmpty())
        files.append(QStringLiteral(LW_FIXTURES "/scan.pdf"));
    constexpr int rounds = 3;

    QTemporaryDir folder;
    QList<Page> pages;
    for (const QString &file : files) {
        const PdfDocument document = PdfDocument::open(file);
        for (int i = 0; i < document.pageCount(); ++i) {
            const PdfPage page = document.page(i);
            Page p{PageOCR::render(page), page.geometry().displaySize(), folder.filePath(QStringLiteral("page-%1.png").arg(pages.size()))};
            if (p.image.isNull() || !p.image.save(p.png))
                return 1;
            pages.append(p);
        }
    }
    say(QStringLiteral("pages: %1 from %2, rendered at 200 pixels per inch; %3 rounds").arg(pages.size()).arg(files.join(", ")).arg(rounds));

    // The tesseract command with the engine set up as ours: LSTM, English, automatic layout,
    // the resolution given, one thread.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    const auto tesseract = [&](const Page &page) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("tesseract"), {page.png, QStringLiteral("stdout"), QStringLiteral("--oem"), QStringLiteral("1"),
                                                    QStringLiteral("--psm"), QStringLiteral("3"), QStringLiteral("-l"), QStringLiteral("eng"),
                                                    QStringLiteral("--dpi"), QStringLiteral("200")});
        return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    };

    PageOCR::resetForTesting(nullptr);
    PageOCR::replaceHelper(std::make_shared<OCRHelper>(QStringLiteral(LW_LOREWICK), QStringList{QStringLiteral("--ocr-helper")}, PageOCR::watch()));
    PageOCR::read(pages.first().image, 1, 1); // starts the child and its engine outside the timings

    double whole = 0, single = 0, command = 0;
    int lines = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const Page &page : pages) {
            QElapsedTimer timer;
            timer.start();
            lines += int(PageOCR::lines(page.image, page.size.width(), page.size.height(), true).size());
            whole += timer.nsecsElapsed() / 1e9;

            timer.restart();
            PageOCR::read(page.image, page.size.width(), page.size.height());
            single += timer.nsecsElapsed() / 1e9;

            timer.restart();
            if (!tesseract(page)) {
                say(QStringLiteral("the tesseract command did not run (install tesseract-ocr)"));
                return 1;
            }
            command += timer.nsecsElapsed() / 1e9;
        }
    }
    const double n = double(rounds) * pages.size();
    say(Numbers::format("whole-page recognition (child): %.3f s/page, %.1f lines/page", whole / n, lines / n));
    say(Numbers::format("one recognition pass (child):   %.3f s/page", single / n));
    say(Numbers::format("tesseract command:              %.3f s/page", command / n));
    say(Numbers::format("ratio whole-page / tesseract: %.2f; one pass / tesseract: %.2f", whole / command, single / command));
    return PageOCR::lost() == 0 ? 0 : 1;
}
