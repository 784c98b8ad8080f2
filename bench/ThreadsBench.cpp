// Reading the reply threads of a PDF with 20,000 annotations beside `qpdf --json=1
// --json-key=objects` reading the same file, in one run. Run: build/dev/bench/threads-bench.
// Prints the medians of five runs each and their ratios: the threads alone (over a document that is
// open already, as a window has it), and opening plus the threads (qpdf opens and parses the file).
// qpdf 11 gives the "objects" key in its version 1 JSON only.

#include <TavixAnnotate/AnnotationThreads.h>
#include <TavixPDF/PDFBytesFile.h>

#include <Pdf/PdfDocument.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int pages = 100, perPage = 200;

// Every page holds 200 notes: each fourth a root, the others replies to the note before, every
// tenth with a rich text.
QByteArray manyAnnotations()
{
    QList<QByteArray> objects;
    objects << "<< /Type /Catalog /Pages 2 0 R >>";
    QByteArray kids;
    for (int p = 0; p < pages; ++p)
        kids += QByteArray::number(3 + p * (perPage + 1)) + " 0 R ";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    for (int p = 0; p < pages; ++p) {
        const int pageNumber = 3 + p * (perPage + 1);
        QByteArray annots;
        for (int i = 0; i < perPage; ++i)
            annots += QByteArray::number(pageNumber + 1 + i) + " 0 R ";
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>";
        for (int i = 0; i < perPage; ++i) {
            const int number = pageNumber + 1 + i;
            const QByteArray x = QByteArray::number(20 + (i % 25) * 22), y = QByteArray::number(40 + (i / 25) * 80);
            QByteArray a = "<< /Type /Annot /Subtype /Text /Rect [" + x + " " + y + " " + x + " " + y
                + "] /Contents (comment " + QByteArray::number(i) + ") /P "
                + QByteArray::number(pageNumber) + " 0 R";
            if (i % 4 != 0)
                a += " /IRT " + QByteArray::number(number - 1) + " 0 R";
            if (i % 10 == 0)
                a += " /RC (<?xml version=\"1.0\"?><body><p>rich " + QByteArray::number(i) + "</p></body>)";
            objects << a + " >>";
        }
    }
    return PDFBytes::file(objects);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("threads.pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(manyAnnotations()) < 0)
        return 1;
    file.close();

    const PdfDocument open = PdfDocument::open(path);
    std::vector<double> threads, openThreads, qpdf;
    size_t links = 0;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        const AnnotationThreads read(open, path);
        threads.push_back(t.nsecsElapsed() / 1e9);
        links = read.thread(PdfAnnotationObject(open, 4)).size();

        t.restart();
        const PdfDocument fresh = PdfDocument::open(path);
        const AnnotationThreads again(fresh, path);
        openThreads.push_back(t.nsecsElapsed() / 1e9);

        t.restart();
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(QStringLiteral("qpdf"), {QStringLiteral("--json=1"), QStringLiteral("--json-key=objects"), path});
        if (!process.waitForFinished(-1) || process.exitCode() != 0) {
            std::fprintf(stderr, "qpdf failed\n");
            return 1;
        }
        qpdf.push_back(t.nsecsElapsed() / 1e9);
    }
    const double ours = median(threads), oursOpen = median(openThreads), theirs = median(qpdf);
    std::printf("%d annotations on %d pages (first thread: %zu replies)\n", pages * perPage, pages, links);
    std::printf("threads of the open document  %.3f s   ratio to qpdf %.2f\n", ours, ours / theirs);
    std::printf("open and threads              %.3f s   ratio to qpdf %.2f\n", oursOpen, oursOpen / theirs);
    std::printf("qpdf --json=1 --json-key=objects %.3f s\n", theirs);
    return 0;
}
