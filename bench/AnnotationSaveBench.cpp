// Saving a large real PDF with 200 added annotations beside `mutool clean` of the same file, in one
// run. Run: build/dev/bench/annotation-save-bench [pdf] (defaults to the largest PDF of the
// system's documentation). Prints the medians of five runs each and their ratios: the save alone,
// and opening, annotating and saving (mutool clean opens and parses the file too).

#include <TavixAnnotate/Annotations.h>

#include <Foundation/Clock.h>
#include <Pdf/PdfDocument.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QString largestDocumentationPdf()
{
    QString best;
    qint64 size = 0;
    QDirIterator it(QStringLiteral("/usr/share/doc"), {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.size() > size) {
            size = info.size();
            best = info.filePath();
        }
    }
    return best;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Adds 200 annotations of every kind, spread over the pages.
void annotate(const PdfDocument &doc)
{
    const int pages = doc.pageCount();
    const QList<AnnotationKind> kinds(allAnnotationKinds().cbegin(), allAnnotationKinds().cend());
    for (int i = 0; i < 200; ++i) {
        const PdfPage page = doc.page(i % pages);
        const QRectF crop = page.cropBox();
        const QPointF at = crop.topLeft() + QPointF(40 + (i * 37) % int(crop.width() - 120), 40 + (i * 53) % int(crop.height() - 120));
        const AnnotationKind kind = kinds[i % kinds.size()];
        const QColor colour = defaultColor(kind);
        const QString author = QStringLiteral("Bench");
        const PdfAnnotationObject a = isMarkup(kind)
            ? Annotations::markup(doc, kind, {QRectF(at, QSizeF(120, 12))}, colour, author, std::nullopt, 0, Clock::real())
            : kind == AnnotationKind::note ? Annotations::note(doc, at, QStringLiteral("note %1").arg(i), colour, author, Clock::real())
            : kind == AnnotationKind::ink
                ? Annotations::ink(doc, {{at, at + QPointF(20, 30), at + QPointF(50, 10)}}, colour, 2, author, Clock::real())
                : Annotations::shape(doc, kind, at, at + QPointF(60, 40), colour, 2, author, Clock::real());
        PdfAnnotationObject(a).addTo(page);
    }
}

} // namespace

int main(int argc, char **argv)
{
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : largestDocumentationPdf();
    if (path.isEmpty()) {
        std::fprintf(stderr, "no PDF given and none found under /usr/share/doc\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString cleaned = dir.filePath(QStringLiteral("clean.pdf"));
    std::vector<double> ours, whole, peer;
    int pages = 0;
    qint64 bytes = 0;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer all;
        all.start();
        const PdfDocument doc = PdfDocument::open(path);
        pages = doc.pageCount();
        annotate(doc);
        QElapsedTimer timer;
        timer.start();
        const QByteArray saved = doc.save();
        QFile out(dir.filePath(QStringLiteral("ours.pdf")));
        if (!out.open(QIODevice::WriteOnly) || out.write(saved) != saved.size())
            return 1;
        out.close();
        ours.push_back(timer.nsecsElapsed() / 1e9);
        whole.push_back(all.nsecsElapsed() / 1e9);
        bytes = saved.size();

        timer.restart();
        QProcess mutool;
        mutool.start(QStringLiteral("mutool"), {QStringLiteral("clean"), path, cleaned});
        if (!mutool.waitForFinished(600000) || mutool.exitCode() != 0) {
            std::fprintf(stderr, "mutool clean failed\n");
            return 1;
        }
        peer.push_back(timer.nsecsElapsed() / 1e9);
    }
    std::printf("%s: %d pages, %lld bytes saved with 200 annotations\n", qPrintable(path), pages, (long long)bytes);
    std::printf("save with 200 annotations: %.3f s (median of 5)\n", median(ours));
    std::printf("open, annotate and save:   %.3f s (median of 5)\n", median(whole));
    std::printf("mutool clean:              %.3f s (median of 5)\n", median(peer));
    std::printf("ratio of the save to mutool clean: %.2f; of open, annotate and save: %.2f\n",
                median(ours) / median(peer), median(whole) / median(peer));
    return 0;
}
