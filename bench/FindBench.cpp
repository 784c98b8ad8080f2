// Find's time to the first and to the last occurrence of a word in a long PDF, beside
// `pdftotext FILE - | grep -c -i WORD` on the same file, in one run; the median of five rounds.
// Run: bench/find.sh (joins groff manuals into a PDF of 1,000 pages), or
//   find-bench FILE.pdf WORD

#include "Document/TextFinder.h"

#include <Pdf/PdfDocument.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>

namespace {

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Round {
    double first = -1, last = -1;
    qsizetype matches = 0;
};

// A fresh document each round: no page text is left from the one before.
Round find(const QString &path, const QString &word)
{
    Round round;
    QElapsedTimer clock;
    clock.start();
    TextFinder finder(PdfDocument::open(path));
    QObject::connect(&finder, &TextFinder::found, [&] {
        if (round.first < 0)
            round.first = clock.nsecsElapsed() / 1e9;
        round.last = clock.nsecsElapsed() / 1e9;
    });
    finder.search(word, 0);
    while (!finder.isFinished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    round.matches = finder.matches().size();
    return round;
}

double peer(const QString &path, const QString &word, QByteArray *out)
{
    QElapsedTimer clock;
    clock.start();
    QProcess shell;
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("pdftotext \"$0\" - | grep -c -i -- \"$1\""), path, word});
    shell.waitForFinished(-1);
    *out = shell.readAllStandardOutput().trimmed();
    return clock.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: find-bench FILE.pdf WORD\n");
        return 1;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QString word = QString::fromLocal8Bit(argv[2]);
    const int pages = PdfDocument::open(path).pageCount();
    QList<double> firsts, lasts, peers;
    qsizetype matches = 0;
    QByteArray lines;
    for (int i = 0; i < 5; ++i) {
        const Round round = find(path, word);
        firsts << round.first;
        lasts << round.last;
        matches = round.matches;
        peers << peer(path, word, &lines);
    }
    const double first = median(firsts), last = median(lasts), grep = median(peers);
    std::printf("%d pages, \"%s\": %lld occurrences found; grep -c counts %s lines\n", pages, qPrintable(word),
                static_cast<long long>(matches), lines.constData());
    std::printf("first occurrence  %.3f s  (%.2fx pdftotext | grep -c, %.3f s)\n", first, first / grep, grep);
    std::printf("last occurrence   %.3f s  (%.2fx)\n", last, last / grep);
    return 0;
}
