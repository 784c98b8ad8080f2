// The text layer written with real recognition on a three-page scan, read back by the PDF engine,
// pdftotext and mutool, checked by qpdf, and written again over itself.

#include "ScriptedRecognizer.h"
#include "TestSupport.h"

#include <TavixPDF/PageOCR.h>
#include <TavixPDF/TextLayerPages.h>
#include <TavixPDF/TextLayerWriter.h>

#include <Foundation/Text.h>
#include <Pdf/PdfDocument.h>
#include <Pdf/PdfDrawing.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

QByteArray fixtureBytes(const char *name)
{
    // A file that cannot be opened is noted as a failure and gives empty bytes. ASSERT_TRUE cannot
    // be used here, since it returns without a value.
    QFile file(QStringLiteral(LW_FIXTURES "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// A word and its box in points from the page's top left, y down.
struct Word {
    // Without punctuation at its ends, as bare leaves it, while the box still covers the
    // punctuation. This holds for the drawn words and for those of each reader, so that they can
    // be compared.
    QString text;
    QRectF box;
};

QString bare(const QString &word)
{
    // Takes punctuation off both ends and leaves it inside, so "(don't)," becomes "don't". A word
    // of nothing but punctuation ends up empty, which is why both loops test for that first.
    QString s = word;
    while (!s.isEmpty() && s.back().isPunct())
        s.chop(1);
    while (!s.isEmpty() && s.front().isPunct())
        s.remove(0, 1);
    return s;
}

// Where the fixture tool drew each word: from its first character's left edge to its last one's
// right edge, from the cap height to the descender.
QList<QList<Word>> drawnWords(const char *layouts = "scan-pages.json")
{
    // The layout is read as pages, then lines, and each line gives its text, the x positions of
    // its characters, its size and its baseline. The result has one list for each page, empty for
    // a blank sheet, so its index is the page number.
    QFile file(QStringLiteral(LW_FIXTURES "/") + QLatin1String(layouts));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QList<QList<Word>> pages;
    for (const QJsonValue &page : QJsonDocument::fromJson(file.readAll()).object().value("pages").toArray()) {
        QList<Word> words;
        for (const QJsonValue &v : page.toObject().value("lines").toArray()) {
            const QJsonObject line = v.toObject();
            const QString text = line.value("text").toString();
            const QJsonArray x = line.value("x").toArray();
            const double size = line.value("size").toDouble(), baseline = line.value("baseline").toDouble();
            qsizetype start = 0;
            // Splits at single spaces; two in a row would add a word without text.
            while (start < text.size()) {
                qsizetype end = text.indexOf(' ', start);
                if (end < 0)
                    end = text.size();
                // x holds the left edge of each character and one closing edge after the last. In
                // "ab cd" the first word runs from x[0] to x[2], where the space begins, and the
                // second from x[3] to x[5], the closing edge.
                const double left = x[int(start)].toDouble(), right = x[int(end)].toDouble();
                // The box runs from 0.718 of the size above the baseline to 0.207 below it: at
                // size 10 and baseline 100 from 92.82 to 102.07.
                words.append({bare(text.mid(start, end - start)), QRectF(left, baseline - 0.718 * size, right - left, 0.925 * size)});
                start = end + 1;
            }
        }
        pages.append(words);
    }
    return pages;
}

QList<Word> engineWords(const PdfPage &page)
{
    // The words are cut from the page's whole text at white space, and the same indexes then ask
    // the engine for the bounds of each one.
    const PdfPageText text = page.text();
    QList<Word> words;
    const QString &s = text.string();
    for (int i = 0; i < s.size();) {
        if (s[i].isSpace()) {
            ++i;
            continue;
        }
        int end = i;
        while (end < s.size() && !s[end].isSpace())
            ++end;
        // bounds takes a start and a length, not an end, and answers in user space; the drawn
        // words are measured from the top left with y down.
        const QRectF box = page.geometry().mapRect(text.bounds({i, end - i}), PdfSpace::user, PdfSpace::displayDown);
        words.append({bare(s.mid(i, end - i)), box});
        i = end;
    }
    return words;
}

// The output of a program that must succeed.
QByteArray run(const QString &program, const QStringList &arguments)
{
    const TestPdf::ToolRun result = TestPdf::runTool(program, arguments);
    // The failure is noted and the output handed on all the same, so the caller goes on with what
    // there is, perhaps nothing.
    if (result.exitCode != 0)
        ADD_FAILURE() << program.toStdString() << " failed: " << result.err.toStdString();
    return result.out;
}

QList<Word> pdftotextWords(const QString &file, int page)
{
    // The tools count pages from 1 and the tests from 0. The same number as first and last page
    // limits the output to one page, and "-" sends it to standard output.
    const QByteArray html = run("pdftotext", {"-bbox", "-f", QString::number(page + 1), "-l", QString::number(page + 1), file, "-"});
    QList<Word> words;
    QXmlStreamReader xml(html);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("word"))
            continue;
        const auto a = xml.attributes();
        // The box is taken before readElementText, which moves the reader on to the end of the
        // element.
        const QRectF box(QPointF(a.value("xMin").toDouble(), a.value("yMin").toDouble()),
                         QPointF(a.value("xMax").toDouble(), a.value("yMax").toDouble()));
        words.append({bare(xml.readElementText()), box});
    }
    return words;
}

QList<Word> mutoolWords(const QString &file, int page)
{
    const QByteArray stext = run("mutool", {"draw", "-F", "stext", "-o", "-", file, QString::number(page + 1)});
    QList<Word> words;
    Word word;
    // mutool lists single characters, so words are put together here. This closes the word being
    // built, if there is one, and starts an empty one; it is called at each blank and at the end
    // of each line.
    const auto flush = [&] {
        if (!word.text.isEmpty())
            words.append({bare(word.text), word.box});
        word = {};
    };
    QXmlStreamReader xml(stext);
    while (!xml.atEnd()) {
        xml.readNext();
        // Without this the last word of a line would run into the first word of the next, as no
        // blank needs to stand between them.
        if (xml.isEndElement() && xml.name() == QLatin1String("line"))
            flush();
        if (!xml.isStartElement() || xml.name() != QLatin1String("char"))
            continue;
        const QString c = xml.attributes().value("c").toString();
        if (c.trimmed().isEmpty()) {
            flush();
            continue;
        }
        const QList<QStringView> q = xml.attributes().value("quad").split(' ');
        // The quad is four corner points, eight numbers in all. The first and the last point are
        // opposite corners, which is enough for an upright box.
        const QRectF box(QPointF(q[0].toDouble(), q[1].toDouble()), QPointF(q[6].toDouble(), q[7].toDouble()));
        word.text += c;
        word.box = word.box.isNull() ? box : word.box.united(box);
    }
    return words;
}

// The bytes written into the folder as "layered.pdf"; the file's path.
QString saved(const QTemporaryDir &folder, const QByteArray &bytes)
{
    const QString file = folder.filePath("layered.pdf");
    // The file is closed when this object goes at the return, so a program started afterwards
    // finds all the bytes on disk.
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    return file;
}

// The share of drawn words that an extractor found with the same text and centred within 3
// points of where they were drawn.
double foundAtTheirPlaces(const QList<Word> &drawn, const QList<Word> &found)
{
    int hits = 0;
    for (const Word &d : drawn) {
        // The centre of the found word has to lie in the drawn box grown by 3 points. For a word
        // of 40 × 10 points it may be off by 23 points sideways but only by 8 up or down.
        const QRectF near = d.box.adjusted(-3, -3, 3, 3);
        hits += std::any_of(found.begin(), found.end(), [&](const Word &f) { return f.text == d.text && near.contains(f.box.center()); });
    }
    // A page without drawn words counts as fully found, which also avoids dividing by zero.
    return drawn.isEmpty() ? 1 : double(hits) / double(drawn.size());
}

TEST(TextLayerScan, EveryReaderFindsTheRecognisedWordsWhereThePictureShowsThem)
{
    PageOCR::resetForTesting(nullptr); // Tesseract in this process
    const QByteArray base = fixtureBytes("scan-pages.pdf");
    // Kept for the whole test: its pages are the measure for the rendering of the layered ones.
    const PdfDocument before = PdfDocument::fromBytes(base);
    const QList<int> pages = TextLayer::pagesNeedingText(before);
    EXPECT_EQ(pages, (QList<int>{0, 1, 2})) << "the blank sheet is a picture too";

    const auto result = TextLayer::make(base, pages, [](int) { return true; });
    ASSERT_TRUE(result);
    // Together the two lists account for the three pages asked for: those that got a layer and
    // those where nothing was recognised.
    EXPECT_EQ(result->recognized, (QList<int>{0, 2}));
    EXPECT_EQ(result->empty, QList<int>{1});
    ASSERT_GT(result->data.size(), base.size());
    // The layer is added as an update behind the old bytes, which have to stay exactly as they
    // were.
    EXPECT_TRUE(result->data.startsWith(base));

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = saved(folder, result->data);
    EXPECT_TRUE(run("qpdf", {"--check", file}).contains("No syntax or stream encoding errors"));

    const PdfDocument written = PdfDocument::fromBytes(result->data);
    const QList<QList<Word>> drawn = drawnWords();
    ASSERT_EQ(drawn.size(), 3);
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p + 1);
        const PdfPage page = written.page(p);
        // Recognition may miss one word in ten. For the blank page the share is 1 by definition,
        // so the checks below look for words that should not be there.
        const double least = drawn[p].isEmpty() ? 1 : 0.9;
        EXPECT_GE(foundAtTheirPlaces(drawn[p], engineWords(page)), least) << page.text().string().toStdString();
        EXPECT_GE(foundAtTheirPlaces(drawn[p], pdftotextWords(file, p)), least);
        EXPECT_GE(foundAtTheirPlaces(drawn[p], mutoolWords(file, p)), least);
        if (drawn[p].isEmpty()) {
            EXPECT_TRUE(engineWords(page).isEmpty());
            EXPECT_TRUE(mutoolWords(file, p).isEmpty());
        }
        PdfRenderOptions options;
        options.scale = 1.5;
        // Both pages are drawn at the same scale and compared as whole pictures, so a single
        // changed pixel fails the test.
        EXPECT_EQ(page.render(options), before.page(p).render(options)) << "the layer draws nothing";
    }
    // Pages 0 and 2 now have text and are no longer offered. The blank page got no layer and still
    // counts as needing one.
    EXPECT_EQ(TextLayer::pagesNeedingText(written), QList<int>{1});

    // The same pages once more, after a full save of the layered file: the name is taken.
    PageOCR::resetForTesting(nullptr, following([](const QImage &image) {
                                 return Ocr::Recognition{Ocr::Recognition::Status::recognized,
                                                         {lineAt("again", QRectF(100, 100, 120, 40), image.size())}};
                             }));
    // A full save is needed first, because append refuses a base that already carries an update.
    // From here on the name hides the function saved above.
    const QByteArray saved = written.write();
    const auto again = TextLayer::make(saved, {0, 2}, [](int) { return true; });
    ASSERT_TRUE(again);
    EXPECT_EQ(again->recognized, (QList<int>{0, 2}));
    const PdfDocument twice = PdfDocument::fromBytes(again->data);
    for (int p : {0, 2}) {
        const PdfObject xobjects = twice.page(p).dictionary().value("Resources").value("XObject");
        // The marker is a key of the form itself, /TavixOCR true, apart from the name the page
        // uses for it. Both the old form and the one under the next free name have it.
        EXPECT_TRUE(xobjects.value("TavixOCR").value("TavixOCR").toBool());
        EXPECT_TRUE(xobjects.value("TavixOCR1").value("TavixOCR").toBool());
        const PdfObject contents = twice.page(p).dictionary().value("Contents");
        // The stream added last draws the new form only; the old one is drawn by the stream it
        // came with.
        EXPECT_EQ(contents.at(contents.count() - 1).streamData(), "\nQ\nq /TavixOCR1 Do Q\n");
    }
}

} // namespace

// Recognised characters that WinAnsi lacks are written too, and every reader gives them back; a
// page whose lines are all such characters passes the layer's own check.
TEST(TextLayerScan, CharactersOutsideWinAnsiAreReadBackByEveryReader)
{
    const QByteArray base = fixtureBytes("scan-pages.pdf");
    const PdfDocument before = PdfDocument::fromBytes(base);
    // These lines mix characters that WinAnsi has, such as ± and ï, with ones it lacks. U+1D400
    // also takes two UTF-16 units in a QString, so one character is not always one index.
    const QStringList mixed{QString::fromUtf8("x \u2212 y \u2265 0 and \u00b1 1"), QString::fromUtf8("\u03b1\u03b2\u03b3 are Greek"),
                            QString::fromUtf8("na\u00efve \u0103 \u4e2d\u6587 \U0001D400")};
    const QStringList only{QString::fromUtf8("\u03a9\u03bc\u03ad\u03b3\u03b1 \u03ba\u03b1\u03b9 \u03ac\u03bb\u03c6\u03b1"),
                           QString::fromUtf8("\u0416\u0438\u0437\u043d\u044c \u043f\u0440\u0435\u043a\u0440\u0430\u0441\u043d\u0430")};
    auto lines = [](const QStringList &texts) {
        QList<TextLayer::Line> out;
        for (qsizetype i = 0; i < texts.size(); ++i)
            out.append({texts[i], {72, 100 + 40 * double(i), 1.06 * PdfDrawing::textWidth(texts[i], 16), 18}, 16});
        return out;
    };
    // The overlay file has two pages, numbered 0 and 1 in the order given here. The map handed to
    // append then puts overlay page 1 on page 2 of the base.
    const auto overlay = TextLayer::overlay({{before.page(0), lines(mixed)}, {before.page(2), lines(only)}});
    ASSERT_TRUE(overlay);
    const QByteArray data = TextLayer::append(*overlay, base, {{0, 0}, {1, 2}});
    // The pages are named by their number in the base, not in the overlay.
    EXPECT_NO_THROW(TextLayer::verify(data, base, {0, 2}));

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = saved(folder, data);
    EXPECT_TRUE(run("qpdf", {"--check", file}).contains("No syntax or stream encoding errors"));
    const PdfDocument written = PdfDocument::fromBytes(data);
    for (const auto &[page, texts] : {std::pair{0, mixed}, std::pair{2, only}}) {
        const QString engine = written.page(page).text().string();
        const QString pdftotext = QString::fromUtf8(run("pdftotext", {"-f", QString::number(page + 1), "-l", QString::number(page + 1), file, "-"}));
        const QString mutool = QString::fromUtf8(run("mutool", {"draw", "-F", "txt", "-o", "-", file, QString::number(page + 1)}));
        for (const QString &text : texts) {
            SCOPED_TRACE(text.toStdString());
            // The whole line has to come back in one piece, so its spaces and the order of its
            // characters are checked as well.
            EXPECT_TRUE(engine.contains(text)) << engine.toStdString();
            EXPECT_TRUE(pdftotext.contains(text)) << pdftotext.toStdString();
            EXPECT_TRUE(mutool.contains(text)) << mutool.toStdString();
        }
    }
}

// Scans stored turned against how they are shown get their layer where the words are shown.
TEST(TextLayerScan, TurnedScansGetTheirWordsWhereTheyAreShown)
{
    PageOCR::resetForTesting(nullptr); // Tesseract in this process
    const QByteArray base = fixtureBytes("scan-turned.pdf");
    // This goes through recognition and writing together, so a mistake in either turn would put
    // the words in the wrong place.
    const auto result = TextLayer::make(base, {0, 1, 2}, [](int) { return true; });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->recognized, (QList<int>{0, 1, 2}));

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = saved(folder, result->data);
    const PdfDocument written = PdfDocument::fromBytes(result->data);
    const QList<QList<Word>> drawn = drawnWords("scan-turned.json");
    ASSERT_EQ(drawn.size(), 3);
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p + 1);
        // The drawn places are those of the shown page, so text laid along the stored direction
        // would miss them.
        EXPECT_GE(foundAtTheirPlaces(drawn[p], engineWords(written.page(p))), 0.9);
        EXPECT_GE(foundAtTheirPlaces(drawn[p], pdftotextWords(file, p)), 0.9);
        EXPECT_GE(foundAtTheirPlaces(drawn[p], mutoolWords(file, p)), 0.9);
    }
}
