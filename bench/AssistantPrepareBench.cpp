// Return in the assistant's question field to the confirmation, on a real PDF of 200 pages (every
// page's text read and put in reading order), beside `pdftotext` on the same file, in one run.
// Run: build/dev/bench/assistant-prepare-bench [pdf] (defaults to 200 pages of source2e.pdf, cut
// by qpdf). Nothing is sent: the confirmation is where preparing ends.
#include "Annotate/AnnotatingPDFView.h"
#include "Assistant/ClaudePanel.h"
#include "Document/DocumentModel.h"

#include <Foundation/Defaults.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

class FixedKey final : public ClaudeKeyStore {
public:
    std::optional<QString> readKey() override { return QStringLiteral("sk-bench"); }
    void writeKey(const std::optional<QString> &) override {}
};

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitCode() == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir folder;
    QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (path.isEmpty()) {
        path = folder.filePath(QStringLiteral("cut.pdf"));
        if (!run(QStringLiteral("qpdf"), {QStringLiteral("/usr/share/doc/texlive-doc/latex/base/source2e.pdf"),
                                          QStringLiteral("--pages"), QStringLiteral("."), QStringLiteral("1-200"),
                                          QStringLiteral("--"), path}))
            return std::fprintf(stderr, "qpdf could not cut source2e.pdf\n"), 1;
    }

    ClaudeSettings settings({nullptr, std::make_shared<FixedKey>(), false});
    QTemporaryDir settingsFolder;
    Defaults defaults(settingsFolder.filePath(QStringLiteral("defaults.json")));
    settings.set({true, true});
    QList<double> ours, peer;
    qsizetype pages = 0;
    for (int round = 0; round < 5; ++round) {
        DocumentModel document(PdfDocument::open(path), path, defaults);
        ClaudePanelModel model(&document, &settings);
        ClaudePanel panel(model);
        panel.show();
        QTest::keyClicks(panel.questionField(), QStringLiteral("What does this document define?"));
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(panel.questionField(), Qt::Key_Return);
        while (!model.pending() && !model.notice())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        ours.append(clock.nsecsElapsed() / 1e9);
        if (!model.pending())
            return std::fprintf(stderr, "no confirmation: %s\n", qPrintable(*model.notice())), 1;
        pages = model.pending()->request.pages.size();

        clock.restart();
        if (!run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}))
            return std::fprintf(stderr, "pdftotext failed\n"), 1;
        peer.append(clock.nsecsElapsed() / 1e9);
    }
    std::printf("%lld pages with text of %s\n", qlonglong(pages), qPrintable(path));
    std::printf("Return to the confirmation: %.3f s; pdftotext: %.3f s; ratio %.2f (medians of 5)\n", median(ours),
                median(peer), median(ours) / median(peer));
    return 0;
}
