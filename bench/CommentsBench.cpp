// The comment list of a 50-page real PDF with 100 highlights a page (their quotes included) beside
// `pdftotext` of the same file, in one run. Run: build/dev/bench/comments-bench file.pdf (a real PDF
// of at least 50 pages, such as Debian's LaTeX documentation). Prints the medians of five runs each
// and their ratio.

#include <TavixAnnotate/AnnotationEditor.h>
#include <TavixAnnotate/AnnotationThreads.h>
#include <TavixAnnotate/CommentList.h>

#include <Foundation/Clock.h>
#include <Pdf/PdfDocument.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int pages = 50, perPage = 100;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The first 50 pages of `source`, each with 100 highlights over its text lines in turn.
QByteArray highlighted(const QString &source)
{
    const PdfDocument doc = PdfDocument::open(source).copy();
    for (int p = 0; p < pages; ++p) {
        const PdfPage page = doc.page(p);
        const QList<PdfTextLine> lines = page.text().lines();
        for (int i = 0; i < perPage && !lines.isEmpty(); ++i) {
            const QRectF r = lines[i % lines.size()].bounds;
            PdfAnnotationObject a = PdfAnnotationObject::create(doc, "Highlight");
            a.setRect(r);
            a.setQuadPoints({r.bottomLeft(), r.bottomRight(), r.topLeft(), r.topRight()});
            a.setColor(PdfColor{1.0, 0.85, 0.2});
            a.setContents(QStringLiteral("comment %1").arg(i));
            a.addTo(page);
        }
    }
    return doc.write();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: comments-bench file.pdf\n", stderr);
        return 2;
    }
    if (PdfDocument::open(QString::fromLocal8Bit(argv[1])).pageCount() < pages) {
        std::fprintf(stderr, "comments-bench: %s has fewer than %d pages\n", argv[1], pages);
        return 1;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("comments.pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(highlighted(QString::fromLocal8Bit(argv[1]))) < 0)
        return 1;
    file.close();

    std::vector<double> ours, theirs;
    qsizetype rows = 0, quoted = 0;
    for (int run = 0; run < 5; ++run) {
        // A fresh open each run, as a window has it: page texts are made on first use.
        const PdfDocument doc = PdfDocument::open(path);
        const AnnotationEditor editor(doc, std::make_shared<AnnotationThreads>(doc, path), QStringLiteral("bench"),
                                      Clock::real());
        QElapsedTimer t;
        t.start();
        const QList<CommentSection> sections = CommentList::sections(editor, QString());
        ours.push_back(t.nsecsElapsed() / 1e9);
        rows = quoted = 0;
        for (const CommentSection &s : sections)
            for (const CommentRow &row : s.rows) {
                ++rows;
                quoted += row.quote ? 1 : 0;
            }

        t.restart();
        QProcess process;
        process.start(QStringLiteral("pdftotext"), {path, dir.filePath(QStringLiteral("out.txt"))});
        if (!process.waitForFinished(-1) || process.exitCode() != 0) {
            std::fputs("pdftotext failed\n", stderr);
            return 1;
        }
        theirs.push_back(t.nsecsElapsed() / 1e9);
    }
    const double a = median(ours), b = median(theirs);
    std::printf("%lld rows on %d pages, %lld with a quote\n", (long long)rows, pages, (long long)quoted);
    std::printf("CommentList::sections  %.3f s   ratio to pdftotext %.2f\n", a, a / b);
    std::printf("pdftotext              %.3f s\n", b);
    return 0;
}
