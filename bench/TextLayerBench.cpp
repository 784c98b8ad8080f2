// Seconds per page and words found of the text layer (recognition through the recognition child,
// the overlay, the incremental update and its checks), and of the Recognize Text command as the
// window runs it offscreen (the same, with the document's save, the file's swap and the reopening),
// beside ocrmypdf on the same scanned PDF, all in one run. Both results are read back by the same extractor (pdftotext). On the three-page scan
// fixture the drawn words are known and the words found are those read back in place of them;
// on another file the words each result holds are counted.

#include "BenchWindows.h"
#include "Commands/TextRecognition.h"
#include "Document/TavixDocument.h"

#include <TavixPDF/OCRHelper.h>
#include <TavixPDF/PageOCR.h>
#include <TavixPDF/TextLayerPages.h>
#include <TavixPDF/TextLayerWriter.h>

#include <Pdf/PdfDocument.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>

#include <qcoro/qcorotask.h>

namespace {

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

QString bare(QString word)
{
    while (!word.isEmpty() && word.back().isPunct())
        word.chop(1);
    while (!word.isEmpty() && word.front().isPunct())
        word.remove(0, 1);
    return word;
}

QStringList wordsOf(const QString &text)
{
    QStringList words;
    for (const QString &w : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        if (const QString b = bare(w); !b.isEmpty())
            words.append(b);
    return words;
}

// The words drawn on each page of the fixture.
QList<QStringList> drawnWords(const QString &json)
{
    QFile file(json);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QStringList> pages;
    for (const QJsonValue &page : QJsonDocument::fromJson(file.readAll()).object().value("pages").toArray()) {
        QStringList words;
        for (const QJsonValue &line : page.toObject().value("lines").toArray())
            words += wordsOf(line.toObject().value("text").toString());
        pages.append(words);
    }
    return pages;
}

QString pageText(const QString &pdf, int page)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page + 1), QStringLiteral("-l"),
                                                QString::number(page + 1), pdf, QStringLiteral("-")});
    process.waitForFinished(-1);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Words read back per page: with drawn words, how many of them (each counted as often as drawn);
// without, how many there are.
std::pair<int, int> wordsFound(const QString &pdf, int pageCount, const QList<QStringList> &drawn)
{
    int found = 0, total = 0;
    for (int p = 0; p < pageCount; ++p) {
        const QStringList read = wordsOf(pageText(pdf, p));
        if (drawn.isEmpty()) {
            found += int(read.size());
            continue;
        }
        QMap<QString, int> left;
        for (const QString &w : read)
            ++left[w];
        for (const QString &w : drawn.value(p)) {
            ++total;
            if (left.value(w) > 0) {
                --left[w];
                ++found;
            }
        }
    }
    return {found, total};
}

QString foundText(std::pair<int, int> found)
{
    return found.second ? QStringLiteral("%1 of %2 drawn").arg(found.first).arg(found.second)
                        : QStringLiteral("%1").arg(found.first);
}

QCoro::Task<> recognize(TavixDocument &document, QList<int> pages, std::optional<TextRecognition::Outcome> &outcome)
{
    auto recognizing = document.recognizeText(std::move(pages));
    outcome = co_await std::move(recognizing);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString file = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(LW_FIXTURES "/scan-pages.pdf");
    const QList<QStringList> drawn =
        argc > 1 ? QList<QStringList>{} : drawnWords(QStringLiteral(LW_FIXTURES "/scan-pages.json"));
    constexpr int rounds = 3;

    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return 1;
    // What the Recognize Text command hands over: the engine's full save of the document.
    const PdfDocument document = PdfDocument::fromBytes(in.readAll());
    const QByteArray bytes = document.write();
    const QList<int> pages = TextLayer::pagesNeedingText(document);
    const int pageCount = document.pageCount();

    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("source.pdf"));
    const QString ours = folder.filePath(QStringLiteral("ours.pdf"));
    const QString theirs = folder.filePath(QStringLiteral("ocrmypdf.pdf"));
    QFile saved(source);
    if (!saved.open(QIODevice::WriteOnly) || saved.write(bytes) != bytes.size())
        return 1;
    saved.close();

    PageOCR::resetForTesting(nullptr);
    PageOCR::replaceHelper(std::make_shared<OCRHelper>(QStringLiteral(LW_LOREWICK), QStringList{QStringLiteral("--ocr-helper")}, PageOCR::watch()));

    // ocrmypdf with one job, plain PDF output (no PDF/A conversion), no optimisation, English.
    const auto ocrmypdf = [&] {
        QProcess process;
        process.start(QStringLiteral("ocrmypdf"), {QStringLiteral("--quiet"), QStringLiteral("--jobs"), QStringLiteral("1"),
                                                   QStringLiteral("--output-type"), QStringLiteral("pdf"), QStringLiteral("--optimize"),
                                                   QStringLiteral("0"), QStringLiteral("-l"), QStringLiteral("eng"), source, theirs});
        return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    };
    std::optional<TextLayer::Result> result;
    const auto layer = [&] {
        result = TextLayer::make(bytes, pages, [](int) { return true; });
        return result.has_value();
    };

    // The command on a copy of the source opened in a window; the copy gains its text layer.
    BenchWindows windows;
    const QString commandFile = folder.filePath(QStringLiteral("command.pdf"));
    const auto command = [&]() -> std::optional<double> {
        QFile::remove(commandFile);
        if (!QFile::copy(source, commandFile))
            return std::nullopt;
        TavixDocument *document = windows.open(commandFile);
        if (!document)
            return std::nullopt;
        QElapsedTimer timer;
        timer.start();
        std::optional<TextRecognition::Outcome> outcome;
        auto task = recognize(*document, pages, outcome);
        turnUntil([&] { return outcome.has_value(); });
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (outcome->kind != TextRecognition::Outcome::Kind::done)
            return std::nullopt;
        BenchWindows::close(outcome->document);
        return seconds;
    };

    // One untimed run of each: the recognition child and its engine start, ocrmypdf's modules load.
    if (!layer() || !command() || !ocrmypdf()) {
        say(QStringLiteral("a first run failed (is ocrmypdf installed? tools/install-deps installs it)"));
        return 1;
    }
    double oursSeconds = 0, commandSeconds = 0, theirsSeconds = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        if (!layer())
            return 1;
        oursSeconds += timer.nsecsElapsed() / 1e9;
        const std::optional<double> commandTime = command();
        if (!commandTime)
            return 1;
        commandSeconds += *commandTime;
        timer.restart();
        if (!ocrmypdf())
            return 1;
        theirsSeconds += timer.nsecsElapsed() / 1e9;
    }
    QFile written(ours);
    if (!written.open(QIODevice::WriteOnly) || written.write(result->data) != result->data.size())
        return 1;
    written.close();

    const double perPage = double(rounds) * pageCount;
    say(QStringLiteral("%1: %2 pages, %3 listed as needing text (%4 recognised, %5 empty); %6 rounds")
            .arg(QFileInfo(file).fileName())
            .arg(pageCount)
            .arg(pages.size())
            .arg(result->recognized.size())
            .arg(result->empty.size())
            .arg(rounds));
    say(QStringLiteral("text layer:  %1 s per page, words found %2")
            .arg(oursSeconds / perPage, 0, 'f', 2)
            .arg(foundText(wordsFound(ours, pageCount, drawn))));
    say(QStringLiteral("Recognize Text in a window: %1 s per page, words found %2")
            .arg(commandSeconds / perPage, 0, 'f', 2)
            .arg(foundText(wordsFound(commandFile, pageCount, drawn))));
    say(QStringLiteral("ocrmypdf:    %1 s per page, words found %2")
            .arg(theirsSeconds / perPage, 0, 'f', 2)
            .arg(foundText(wordsFound(theirs, pageCount, drawn))));
    say(QStringLiteral("ratio (ocrmypdf / text layer) time per page: %1").arg(theirsSeconds / oursSeconds, 0, 'f', 2));
    say(QStringLiteral("ratio (ocrmypdf / Recognize Text in a window) time per page: %1").arg(theirsSeconds / commandSeconds, 0, 'f', 2));
    say(QStringLiteral("added bytes: text layer %1, ocrmypdf output %2 of %3 bytes in")
            .arg(result->data.size() - bytes.size())
            .arg(QFileInfo(theirs).size())
            .arg(bytes.size()));
    return 0;
}
