// Saving a 200-page real PDF through the annotation saver with one new reply, beside `qpdf`
// rewriting the same file, and with 1,000 pending replies beside one, in one run.
// Run: build/dev/bench/reply-save-bench [pdf] (defaults to the first 200 pages of the LaTeX
// sources' documentation, source2e.pdf, cut by qpdf). Prints the medians of five runs and the
// ratios.

#include <TavixAnnotate/AnnotationSaver.h>
#include <TavixAnnotate/AnnotationThreads.h>
#include <TavixAnnotate/Annotations.h>

#include <Foundation/Clock.h>
#include <Pdf/PdfDocument.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const char *defaultSource = "/usr/share/doc/texlive-doc/latex/base/source2e.pdf";

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Opens `path`, puts a note on every tenth page and `replies` replies spread over those notes,
// and saves to `target`: the seconds of the save alone.
double saveWithReplies(const QString &path, int replies, const QString &target)
{
    const PdfDocument doc = PdfDocument::open(path);
    AnnotationThreads threads(doc, path);
    const QString author = QStringLiteral("Bench");
    QList<PdfAnnotationObject> notes;
    for (int i = 0; i < doc.pageCount(); i += 10) {
        const PdfPage page = doc.page(i);
        PdfAnnotationObject note = Annotations::note(doc, page.cropBox().topLeft() + QPointF(40, 40), QStringLiteral("note"),
                                                     defaultColor(AnnotationKind::note), author, Clock::real());
        note.addTo(page);
        notes.append(note);
    }
    for (int i = 0; i < replies; ++i) {
        const PdfAnnotationObject &parent = notes[i % notes.size()];
        threads.add(Annotations::reply(doc, parent, QStringLiteral("reply %1").arg(i), author, Clock::real()), parent);
    }
    QFile::remove(target);
    QElapsedTimer timer;
    timer.start();
    AnnotationSaver::save(doc, threads, target, true, true);
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString paper = dir.filePath(QStringLiteral("paper.pdf"));
    if (argc > 1) {
        if (!QFile::copy(QString::fromLocal8Bit(argv[1]), paper))
            return std::fprintf(stderr, "cannot read %s\n", argv[1]), 1;
    } else if (!run(QStringLiteral("qpdf"), {QStringLiteral("--object-streams=disable"), QString::fromLatin1(defaultSource), QStringLiteral("--pages"), QStringLiteral("."),
                                              QStringLiteral("1-200"), QStringLiteral("--"), paper})) {
        return std::fprintf(stderr, "cannot cut %s (tools/install-deps installs it)\n", defaultSource), 1;
    }
    const QString ours = dir.filePath(QStringLiteral("ours.pdf")), peer = dir.filePath(QStringLiteral("qpdf.pdf"));
    std::vector<double> one, many, rewrite;
    try {
        for (int i = 0; i < 5; ++i) {
            one.push_back(saveWithReplies(paper, 1, ours));
            many.push_back(saveWithReplies(paper, 1000, ours));
            QElapsedTimer timer;
            timer.start();
            if (!run(QStringLiteral("qpdf"), {paper, peer}))
                return std::fprintf(stderr, "qpdf failed\n"), 1;
            rewrite.push_back(timer.nsecsElapsed() / 1e9);
        }
    } catch (const AnnotationSaver::Failure &f) {
        return std::fprintf(stderr, "%s\n", qPrintable(AnnotationSaver::describe(f).failureReason)), 1;
    }
    std::printf("%s: %d pages\n", qPrintable(paper), PdfDocument::open(paper).pageCount());
    std::printf("save with one new reply:    %.3f s (median of 5)\n", median(one));
    std::printf("save with 1,000 replies:    %.3f s (median of 5)\n", median(many));
    std::printf("qpdf rewriting the file:    %.3f s (median of 5)\n", median(rewrite));
    std::printf("ratio of the save with one reply to qpdf: %.2f; of 1,000 replies to one: %.2f\n",
                median(one) / median(rewrite), median(many) / median(one));
    return 0;
}
