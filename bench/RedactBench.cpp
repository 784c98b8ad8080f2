// Redacting pages of a real PDF: the whole redacted copy, then each of its steps on the same
// pages (drawing at 3 pixels per point, the JPEG round trip, recognition through the child, the
// write and every step of the check), with the process's peak memory, beside pdftoppm -r 216 and
// the tesseract command on those pages and qpdf --check on the copy, all in one run; last, the
// same copy made by the window's command (offscreen) with the longest wait of its event loop.
// Run: bench/redact.sh (makes the PDF), or build/dev/bench/redact-bench FILE.pdf [PAGES] [WORD].

#include "RedactedCopyRun.h"

#include <TavixPDF/OCRHelper.h>
#include <TavixPDF/PDFBytesDocument.h>
#include <TavixPDF/PageOCR.h>
#include <TavixPDF/Redaction.h>
#include <TavixPDF/RedactionChecks.h>
#include <TavixPDF/TextLayerRecognition.h>

#include <Pdf/PdfDocument.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

namespace {

// Flushes after each line, since stdout is fully buffered when it goes to a pipe or a file and a
// long run would otherwise show nothing until late.
void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

double seconds(const QElapsedTimer &timer) { return timer.nsecsElapsed() / 1e9; }

// The high-water mark of this process alone: RUSAGE_SELF leaves out child processes, such as the
// recognition child. Linux gives ru_maxrss in kilobytes, hence the division. The mark never falls,
// so it tells about one piece of work only if read before anything larger runs.
long peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Runs a peer command to its end with no time limit, held to one OpenMP thread. True only if it
// started, did not crash and returned 0.
bool run(const QString &program, const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Times `body` once and adds the seconds to `total`.
template <class Body>
void timed(double &total, Body &&body)
{
    QElapsedTimer timer;
    timer.start();
    body();
    total += seconds(timer);
}

} // namespace

// The marks chosen at the start feed the redaction, the separate steps, the peers and the window
// run, so all the figures are about the same pages. Returns 2 on a missing argument and 1 when a
// file, the redaction or the window run fails.
int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: redact-bench FILE.pdf [PAGES] [WORD]\n");
        return 2;
    }
    // Must come before QApplication is constructed, which picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int wanted = argc > 2 ? std::atoi(argv[2]) : 20;
    const QString word = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("the");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray original = file.readAll();
    const PdfDocument document = PdfDocument::fromBytes(original);
    const int count = document.pageCount();

    // The word marked everywhere on `wanted` pages spread evenly through the file.
    Redaction::Marks marks;
    const Redaction::Marks everywhere = Redaction::marks(word, document);
    for (int k = 0; k < wanted; ++k) {
        // With 100 pages and 20 wanted this gives 0, 5, 10 and so on to 95. With 3 pages and 5
        // wanted it gives 0, 0, 1, 1, 2: repeats fall on the same key, so `marks` can hold fewer
        // pages than `wanted`. The product is taken in 64 bits so that it cannot overflow an int.
        const int page = int(qint64(k) * count / wanted);
        // A page without the word gets one fixed rectangle instead, so it still counts as a marked
        // page.
        if (const auto it = everywhere.find(page); it != everywhere.end())
            marks[page] = it->second;
        else
            marks[page] = {QRectF(72, 300, 200, 100)};
    }
    say(QStringLiteral("file: %1, %2 pages; %3 marked pages with every \"%4\" on them").arg(path).arg(count).arg(marks.size()).arg(word));

    PageOCR::resetForTesting(nullptr);
    PageOCR::replaceHelper(std::make_shared<OCRHelper>(*OCRHelper::locate(), QStringList{QStringLiteral("--ocr-helper")}, PageOCR::watch()));
    PageOCR::read(QImage(64, 64, QImage::Format_RGB32), 1, 1); // the child starts outside the timings

    // The whole copy first, so that the peak memory is its own.
    QElapsedTimer timer;
    timer.start();
    const auto result = Redaction::redact(original, marks);
    const double whole = seconds(timer);
    // Read before the steps below, which would raise the mark with work of their own.
    const long peak = peakMegabytes();
    if (!result)
        return 1;
    say(QStringLiteral("redacted copy: %1 s, %2 bytes, peak memory %3 MB, unread %4").arg(whole, 0, 'f', 2).arg(result->data.size()).arg(peak).arg(result->unread.size()));

    // Its steps on the same pages.
    double render = 0, jpeg = 0, recognition = 0;
    // One single-page PDF for each marked page, in the order `marks` is walked. The write step
    // below takes them by ascending page index, so the two orders must agree.
    QList<QByteArray> sheets;
    for (const auto &[index, rects] : marks) {
        const PdfPage page = document.page(index);
        const Redaction::Shown where = Redaction::shown(rects, page);
        QImage bitmap;
        timed(render, [&] {
            PdfRenderOptions options;
            // 3 pixels per point is 216 per inch, the resolution pdftoppm is given below; a page
            // of 612 x 792 points becomes 1836 x 2376 pixels.
            options.scale = 3;
            options.region = QRectF(QPointF(0, 0), where.size);
            options.annotations = false;
            bitmap = page.render(options);
        });
        QByteArray bytes;
        // Encodes and then decodes. The bitmap is dropped in between so that its pixels are not
        // held beside the decoded image, which is itself thrown away: only the time counts.
        timed(jpeg, [&] {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "jpeg");
            writer.setQuality(82);
            writer.write(bitmap);
            bitmap = QImage();
            QImage::fromData(bytes, "JPEG");
        });
        // Building the sheet falls in none of the totals, while opening it again is part of the
        // recognition time.
        const QByteArray sheet = *Redaction::sheet(where.size, bytes, {});
        timed(recognition, [&] { TextLayer::recognize(PdfDocument::fromBytes(sheet).page(0)); });
        sheets.append(sheet);
    }
    double write = 0;
    // Builds the whole document again: `s` moves on only at marked pages. With pages 0 and 5
    // marked, page 0 takes sheet 0, pages 1 to 4 come from the original and page 5 takes sheet 1.
    timed(write, [&] {
        PdfDocument copy = PdfDocument::create();
        int s = 0;
        for (int i = 0; i < count; ++i)
            copy.append(marks.count(i) ? PdfDocument::fromBytes(sheets.at(s++)).page(0) : document.page(i));
        copy.write();
    });

    const QByteArray &copy = result->data;
    double structure = 0, objects = 0, opening = 0, pages = 0, black = 0, streams = 0, embedded = 0;
    std::optional<PDFBytes::Document> parsed;
    std::optional<PdfDocument> opened;
    // The order matters from here: `parsed` is dereferenced by the object and page checks, its
    // page count goes into opening the copy, and `opened` is needed by the mark and stream checks.
    timed(structure, [&] { parsed = Redaction::plainRevision(copy); });
    timed(objects, [&] { Redaction::checkObjects(*parsed); });
    const QList<PDFBytes::Page> tree = parsed->pages();
    timed(opening, [&] { opened = Redaction::openCopy(copy, tree.size()); });
    timed(pages, [&] { Redaction::checkPages(*parsed, tree, marks); });
    timed(black, [&] { Redaction::checkMarks(*opened, original, marks); });
    timed(streams, [&] { Redaction::checkStreams(*opened, copy, original, marks); });
    timed(embedded, [&] { Redaction::checkEmbedded(copy, original); });
    const double verify = structure + objects + opening + pages + black + streams + embedded;

    // The peers on the same pages.
    QTemporaryDir folder;
    const QString copyPath = folder.filePath(QStringLiteral("copy.pdf"));
    QFile out(copyPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(copy) != copy.size())
        return 1;
    // Flushes what QFile still buffers, so that qpdf finds the complete copy at this path.
    out.close();
    double pdftoppm = 0, tesseract = 0, qpdf = 0;
    for (const auto &[index, rects] : marks) {
        const QString prefix = folder.filePath(QStringLiteral("page"));
        // The command counts pages from 1, the marks from 0.
        const QString n = QString::number(index + 1);
        // With -singlefile the image is named page.png with no page number, which is the name
        // tesseract reads next. Each page overwrites the one before, so the two commands must
        // alternate.
        timed(pdftoppm, [&] { run("pdftoppm", {"-r", "216", "-f", n, "-l", n, "-singlefile", "-png", path, prefix}); });
        timed(tesseract, [&] {
            run("tesseract", {prefix + ".png", "stdout", "--oem", "1", "--psm", "3", "-l", "eng", "--dpi", "216"});
        });
    }
    timed(qpdf, [&] { run("qpdf", {"--check", copyPath}); });

    // Gives 0 instead of dividing by zero when a peer has no time.
    const auto ratio = [](double ours, double theirs) { return theirs > 0 ? ours / theirs : 0; };
    // Averages go over the pages really marked, which may be fewer than `wanted`.
    const double n = double(marks.size());
    say(QStringLiteral("per marked page: render %1 s, JPEG %2 s, recognition %3 s; write of the copy %4 s")
            .arg(render / n, 0, 'f', 3).arg(jpeg / n, 0, 'f', 3).arg(recognition / n, 0, 'f', 3).arg(write, 0, 'f', 3));
    say(QStringLiteral("check: single revision %1 s, objects %2 s, opening %3 s, pages %4 s, marks black %5 s, streams %6 s, "
                       "original inside %7 s; all %8 s")
            .arg(structure, 0, 'f', 3).arg(objects, 0, 'f', 3).arg(opening, 0, 'f', 3).arg(pages, 0, 'f', 3)
            .arg(black, 0, 'f', 3).arg(streams, 0, 'f', 3).arg(embedded, 0, 'f', 3).arg(verify, 0, 'f', 3));
    say(QStringLiteral("peers: pdftoppm -r 216 %1 s/page, tesseract %2 s/page, qpdf --check %3 s")
            .arg(pdftoppm / n, 0, 'f', 3).arg(tesseract / n, 0, 'f', 3).arg(qpdf, 0, 'f', 3));
    // These compare totals, not averages: 3 s of render and JPEG against 6 s of pdftoppm prints
    // 0.50.
    say(QStringLiteral("ratios (ours / peer): render + JPEG vs pdftoppm %1, recognition vs tesseract %2, check vs qpdf --check %3, "
                       "whole copy vs pdftoppm + tesseract + qpdf --check %4")
            .arg(ratio(render + jpeg, pdftoppm), 0, 'f', 2).arg(ratio(recognition, tesseract), 0, 'f', 2)
            .arg(ratio(verify, qpdf), 0, 'f', 2).arg(ratio(whole, pdftoppm + tesseract + qpdf), 0, 'f', 2));

    const std::optional<WindowRun> window = redactedCopyInWindow(path, marks);
    if (!window)
        return 1;
    // The gap is held in seconds, so 0.016 prints as 16.0 ms; the window's message is cut to 120
    // characters.
    say(QStringLiteral("Save Redacted Copy in a window: %1 s (%2 of the copy alone), longest event-loop gap %3 ms; %4")
            .arg(window->seconds, 0, 'f', 2).arg(ratio(window->seconds, whole), 0, 'f', 2)
            .arg(window->longestGap * 1000, 0, 'f', 1).arg(window->said.left(120)));
    return 0;
}
