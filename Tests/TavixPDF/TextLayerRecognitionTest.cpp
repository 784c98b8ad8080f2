// The recognition half of the text layer: pages rendered in display space and recognised, lines
// that repeat a scan's stamped text, and the recognition pass over the pages of a file.

#include <TavixPDF/PDFBytesFile.h>
#include "ScriptedRecognizer.h"
#include "TestChild.h"

#include <TavixPDF/OCRHelper.h>
#include <TavixPDF/PageOCR.h>
#include <TavixPDF/TextLayerRecognition.h>

#include <Pdf/PdfDocument.h>
#include <Pdf/PdfPage.h>

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

namespace {

using TextLayer::Line;

// LW_FIXTURES is joined to the slash by the compiler, so the macro has to expand to a plain string
// literal.
PdfDocument openFixture(const char *name)
{
    return PdfDocument::open(QStringLiteral(LW_FIXTURES "/") + QLatin1String(name));
}

// A file of one empty page of the given size in points.
PdfDocument blankPage(double width, double height)
{
    // The references count on the order of the list below: catalog 1, page tree 2, page 3.
    // QByteArray::number writes at most six significant digits, enough for the sizes used here,
    // such as 0.1 and 2880.
    const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(width) + " " +
                            QByteArray::number(height) + "] >>";
    const QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page};
    return PdfDocument::fromBytes(PDFBytes::file(objects));
}

// A recognizer that sees one line in the top left quarter of whatever it is shown, and notes the
// size of the pictures it gets.
struct Seen {
    // Kept in the order shown: the first entry is the picture of the whole page, and the tests
    // measure the others against it.
    QList<QSize> sizes;
};

// The script holds its own share of the record, because it is handed on to PageOCR while the test
// goes on reading the same record.
ScriptedRecognizer::Script quarterLine(std::shared_ptr<Seen> seen)
{
    return [seen](const QImage &image) {
        seen->sizes.append(image.size());
        Ocr::Recognition r{Ocr::Recognition::Status::recognized, {}};
        // Only a picture as high as the first one gets the line. Recognition may show parts of the
        // page after the whole, and a line found in those too could make more than the single line
        // the caller expects.
        if (image.height() == seen->sizes.first().height())
            r.lines.append(lineAt(QStringLiteral("a line of recognised text"), QRectF(0, 0, image.width() / 2.0, image.height() / 4.0), image.size()));
        return r;
    };
}

TEST(TextLayerRecognize, RendersThePageInDisplaySpaceAt200PixelsPerInch)
{
    // Pixels are points × 200 / 72, rounded: 612 gives 1700, 1000 gives 2777.8 and so 2778, 2000
    // gives 5556. For the turned page the expected size is the one shown, 756 × 540, which makes
    // 2100 × 1500.
    const struct {
        const char *name;
        PdfDocument document;
        QSize pixels;
        double width;
        double height;
    } cases[] = {
        {"US Letter", blankPage(612, 792), {1700, 2200}, 612, 792},
        {"turned a quarter: width and height swap", openFixture("rotated.pdf"), {2100, 1500}, 756, 540},
        {"1000 × 2000 points", blankPage(1000, 2000), {2778, 5556}, 1000, 2000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new record for each case, so that its first size is the whole page of this case and
        // not of the one before.
        auto seen = std::make_shared<Seen>();
        PageOCR::resetForTesting(nullptr, following(quarterLine(seen)));
        const QList<Line> lines = TextLayer::recognize(c.document.page(0));
        ASSERT_FALSE(seen->sizes.isEmpty());
        EXPECT_EQ(seen->sizes.first(), c.pixels);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_NEAR(lines[0].box.x, 0, 1e-9);
        // The script's box is in pixels and the result in points: 850 of 1700 pixels come back as
        // 306 of 612 points. The tolerance takes up the rounded picture size, as 1389 pixels are
        // 500.04 points where 500 is expected.
        EXPECT_NEAR(lines[0].box.width, c.width / 2, 0.5);
        EXPECT_NEAR(lines[0].box.height, c.height / 4, 0.5);
    }
}

TEST(TextLayerRecognize, RefusesAPageOfTooManyPixels)
{
    auto seen = std::make_shared<Seen>();
    PageOCR::resetForTesting(nullptr, following(quarterLine(seen)));
    // 2880 × 200 / 72 is 8000 pixels a side. The 2778 × 5556 picture of the test above is still
    // accepted, so the limit lies between the two. At the other end, 0.1 points make 0.28 pixels,
    // which round to none.
    EXPECT_TRUE(TextLayer::recognize(blankPage(2880, 2880).page(0)).isEmpty()) << "8000 × 8000 pixels";
    EXPECT_TRUE(TextLayer::recognize(blankPage(0.1, 792).page(0)).isEmpty()) << "no pixels across";
    // No picture reached the recognizer, so a page is refused before recognition starts and not by
    // dropping its lines afterwards.
    EXPECT_TRUE(seen->sizes.isEmpty());
}

TEST(TextLayerRecognize, BoxesOfATurnedPageLieWhereItsTextIsShown)
{
    PageOCR::resetForTesting(nullptr);
    // This test needs real recognition, so the helper is the built program itself, started as a
    // child with --ocr-helper and sharing the watch of PageOCR.
    PageOCR::replaceHelper(std::make_shared<OCRHelper>(QStringLiteral(LW_LOREWICK), QStringList{QStringLiteral("--ocr-helper")},
                                                       PageOCR::watch()));
    // The document is a temporary that is gone after this statement, so the page has to keep alive
    // whatever it needs of it.
    const PdfPage page = openFixture("rotated.pdf").page(0);
    const QList<Line> lines = TextLayer::recognize(page);
    const auto it = std::find_if(lines.begin(), lines.end(), [](const Line &l) { return l.text == QLatin1String("Rotated landscape page"); });
    ASSERT_NE(it, lines.end());

    const PdfPageText text = page.text();
    const qsizetype at = text.string().indexOf(QLatin1String("Rotated landscape page"));
    ASSERT_GE(at, 0);
    // The expected place comes from the page's own text, not from fixed numbers: its bounds are in
    // user space and are mapped to display space with y down, the space of the recognised boxes.
    // 22 is the length of the phrase searched for.
    const QRectF shown = page.geometry().mapRect(text.bounds({int(at), 22}), PdfSpace::user, PdfSpace::displayDown);
    EXPECT_NEAR(it->box.x, shown.x(), 2);
    EXPECT_NEAR(it->box.x + it->box.width, shown.right(), 2);
    // Left, right and bottom edges are compared, the bottom one a little more loosely. The top
    // edge is left open.
    EXPECT_NEAR(it->box.y + it->box.height, shown.bottom(), 3);
}

TEST(TextLayerWithoutStamp, DropsLinesMostlyCoveredByTheStampGrownByTwoPoints)
{
    // Grown by 2 points on each side the stamp covers x 98 to 122 and y 698 to 712, so 24 × 14 =
    // 336 square points. A line of 48 × 14 = 672 is covered by exactly half and goes; one of 50 ×
    // 14 = 700 is covered by 48% and stays. A line without area has no share to compute and stays.
    const QList<Box> stamp{{100, 700, 20, 10}};
    const struct {
        const char *name;
        Box box;
        bool kept;
    } cases[] = {
        {"over the page number, within 2 points", {99, 699, 22, 12}, false},
        {"half its area over the grown stamp", {98, 698, 48, 14}, false},
        {"less than half over it", {98, 698, 50, 14}, true},
        {"elsewhere", {100, 100, 200, 12}, true},
        {"of no area", {105, 702, 0, 5}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<Line> lines{{QStringLiteral("x"), c.box, 10}};
        EXPECT_EQ(TextLayer::withoutStamp(lines, stamp).size(), c.kept ? 1 : 0);
    }
    const QList<Line> lines{{"a", {99, 699, 22, 12}, 10}, {"b", {0, 0, 1, 1}, 10}};
    // Without a stamp the lines come back as they were, even the one that the stamp above would
    // have removed.
    EXPECT_EQ(TextLayer::withoutStamp(lines, {}), lines);
}

TEST(TextLayerStampBoxes, AreTheTextLinesInDisplaySpace)
{
    const QList<Box> boxes = TextLayer::stampBoxes(openFixture("one-column.pdf").page(0));
    ASSERT_GE(boxes.size(), 3);
    // The heading: Helvetica-Bold 16 from x = 72 with its baseline at 96.
    EXPECT_NEAR(boxes[0].x, 72, 1.5);
    EXPECT_NEAR(boxes[0].x + boxes[0].width, 265.8, 1.5);
    // With y down, the box has to start more than 8 points above the baseline and, by the next
    // check, to end below it.
    EXPECT_LT(boxes[0].y, 96 - 8);
    EXPECT_GT(boxes[0].y + boxes[0].height, 96);
    EXPECT_TRUE(TextLayer::stampBoxes(openFixture("scan.pdf").page(0)).isEmpty());
}

TEST(TextLayerRecognizePages, RecognisesTheAskedPagesInOrderAndReportsProgress)
{
    auto seen = std::make_shared<Seen>();
    const PdfDocument scan = openFixture("scan.pdf");
    PageOCR::resetForTesting(nullptr, following(quarterLine(seen)));
    QList<int> progress;
    // The number reported is the place in the list asked for, counted from 1. Pages 4 and -1 do
    // not exist, so places 2 and 3 are never reported. Page 0 is asked twice and gives two
    // overlays.
    const auto result = TextLayer::recognizePages(scan, {0, 4, -1, 0}, [](const PdfPage &) { return false; }, [&](int k) {
        progress.append(k);
        return true;
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(progress, (QList<int>{1, 4})) << "missing pages are passed over without a call";
    ASSERT_EQ(result->overlays.size(), 2);
    EXPECT_EQ(result->overlays[0].first, 0);
    EXPECT_TRUE(result->empty.isEmpty());

    // A page without lines is listed as empty; a false answer stops the pass with no result.
    PageOCR::resetForTesting(nullptr, following([](const QImage &) { return Ocr::Recognition{Ocr::Recognition::Status::recognized, {}}; }));
    const auto empty = TextLayer::recognizePages(scan, {0}, [](const PdfPage &) { return false; }, [](int) { return true; });
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->empty, QList<int>{0});
    // The answer to the first report is already false, so the pass ends there without a value,
    // which differs from a finished pass that found nothing.
    EXPECT_FALSE(TextLayer::recognizePages(scan, {0, 0}, [](const PdfPage &) { return false; }, [](int) { return false; }));
}

TEST(TextLayerRecognizePages, LeavesOutWhatAStampedScanAlreadySays)
{
    // The page's own heading, recognised once more: a stamped scan already carries it.
    const PdfDocument document = openFixture("one-column.pdf");
    const Box heading = TextLayer::stampBoxes(document.page(0)).first();
    PageOCR::resetForTesting(nullptr, following([heading](const QImage &image) {
                                 // Stamp boxes are in points and the script answers in pixels, so
                                 // the heading is scaled up to land exactly on its own stamp. The
                                 // second line, at 1800 pixels, is 648 points down the page and
                                 // has to lie clear of the page's text to survive.
                                 const double s = 200.0 / 72;
                                 if (image.size() != QSize(1700, 2200)) // bands see nothing more
                                     return Ocr::Recognition{Ocr::Recognition::Status::recognized, {}};
                                 return Ocr::Recognition{Ocr::Recognition::Status::recognized,
                                                         {lineAt("Notes on a Quiet Harbour", QRectF(heading.x * s, heading.y * s, heading.width * s, heading.height * s), image.size()),
                                                          lineAt("something new down the page", QRectF(200, 1800, 900, 40), image.size())}};
                             }));
    // The recognizer gives the same two lines in both rounds. Only the answer to whether the page
    // is stamped changes, so it alone decides if the heading is left out.
    for (const bool stamped : {true, false}) {
        const auto result = TextLayer::recognizePages(document, {0}, [&](const PdfPage &) { return stamped; }, [](int) { return true; });
        ASSERT_TRUE(result);
        ASSERT_EQ(result->overlays.size(), 1);
        QStringList texts;
        for (const Line &line : result->overlays[0].second)
            texts.append(line.text);
        EXPECT_EQ(texts.contains("Notes on a Quiet Harbour"), !stamped);
        EXPECT_TRUE(texts.contains("something new down the page"));
    }
}

TEST(TextLayerRecognizePages, ALostPageOfThePassEndsItAsStalled)
{
    PageOCR::resetForTesting(nullptr);
    // No program exists at this path, so no child can ever answer.
    PageOCR::replaceHelper(std::make_shared<OCRHelper>(QStringLiteral("/nonexistent/lorewick"), QStringList{}, PageOCR::watch()));
    int calls = 0;
    try {
        TextLayer::recognizePages(openFixture("scan.pdf"), {0, 0}, [](const PdfPage &) { return false; }, [&](int) {
            ++calls;
            return true;
        });
        // Reached only when recognizePages returns normally; the failure has to arrive as an
        // exception.
        ADD_FAILURE() << "no stall reported";
    } catch (const TextLayer::Failure &failure) {
        EXPECT_EQ(failure.kind, TextLayer::Failure::Kind::stalled);
    }
    // Progress is reported for a page that was read, so a pass that loses its first page makes no
    // report at all.
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(TextLayer::recognitionStalled());
    EXPECT_EQ(TextLayer::lostReads(), 9);
}

// A file of pages 100 points high and of the given widths.
PdfDocument pagesOfWidths(const QList<int> &widths)
{
    QByteArray kids;
    // The page tree is object 2 but needs the list of kids, so its place is held by an empty entry
    // and filled after the loop. The pages follow from object 3 on, hence i + 3.
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", {}};
    for (qsizetype i = 0; i < widths.size(); ++i) {
        kids += QByteArray::number(i + 3) + " 0 R ";
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(widths[i]) + " 100] >>");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(widths.size()) + " >>";
    return PdfDocument::fromBytes(PDFBytes::file(objects));
}

TEST(TextLayerRecognizePages, PagesReadBySeveralChildrenGiveTheLayerOfOneInTheOrderAsked)
{
    // Each width is different, so a picture tells which page it came from: 100, 120, 140 and 160
    // points become 278, 333, 389 and 444 pixels.
    const PdfDocument document = pagesOfWidths({100, 120, 140, 160});
    const QList<int> asked{3, 0, 2, 1};
    struct Pass {
        std::optional<TextLayer::Recognized> result;
        QList<int> progress;
    };
    // Every pass starts from reset recognition with its own helpers. Reports count from 1, so the
    // default stopAt of 0 never matches and the pass runs to its end.
    const auto pass = [&](QList<std::shared_ptr<OCRHelper>> helpers, int stopAt = 0) {
        PageOCR::resetForTesting(nullptr);
        PageOCR::replaceHelpers(std::move(helpers));
        PageOCR::watch()->setLimit(60);
        Pass p;
        p.result = TextLayer::recognizePages(document, asked, [](const PdfPage &) { return false; }, [&](int k) {
            p.progress.append(k);
            return k != stopAt;
        });
        return p;
    };
    // The pass with one child is the reference: the passes with two have to give equal overlays
    // and equal progress.
    const Pass one = pass({testChild("lines")});
    ASSERT_TRUE(one.result);
    QList<int> pages;
    for (const auto &[p, lines] : one.result->overlays) {
        pages.append(p);
        // The stand-in child names the width of the picture it was given.
        const QString width = QString::number(std::lround(document.page(p).cropBox().width() * 200 / 72)) + "x";
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const Line &line) { return line.text.startsWith(width); }));
    }
    EXPECT_EQ(pages, asked);
    EXPECT_EQ(one.progress, (QList<int>{1, 2, 3, 4}));

    // Both children of a case get the same path in this folder, which has to stay until the last
    // case is done.
    QTemporaryDir marks;
    ASSERT_TRUE(marks.isValid());
    const struct {
        const char *name;
        // The clients are shared with the pass, so their count of started children can still be
        // read after it.
        QList<std::shared_ptr<OCRHelper>> helpers;
        QList<int> started; // children started by each client, fewest first
    } cases[] = {
        // Children that answer only when two of them hold a pass at once.
        {"side by side", {testChild("meet", marks.filePath("meet")), testChild("meet", marks.filePath("meet"))}, {1, 1}},
        // The first pass of all ends its child without an answer: that pass alone is read again.
        {"a child lost mid-way", {testChild("die-once", marks.filePath("once")), testChild("die-once", marks.filePath("once"))}, {1, 2}},
    };
    ASSERT_TRUE(QDir().mkpath(marks.filePath("meet")));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Pass several = pass(c.helpers);
        ASSERT_TRUE(several.result);
        EXPECT_EQ(several.result->overlays, one.result->overlays);
        EXPECT_EQ(several.progress, one.progress);
        // Which of the two clients loses its child is not fixed, so the counts are sorted before
        // they are compared: {2, 1} and {1, 2} are the same outcome.
        QList<int> started{c.helpers[0]->started(), c.helpers[1]->started()};
        std::sort(started.begin(), started.end());
        EXPECT_EQ(started, c.started);
        // A page that is read again with success is not counted as lost.
        EXPECT_EQ(PageOCR::lost(), 0);
    }

    // A stop after the first page: no result, and no pass still running once the call is back.
    const Pass stopped = pass({testChild("lines"), testChild("lines"), testChild("lines")}, 1);
    EXPECT_FALSE(stopped.result);
    EXPECT_EQ(stopped.progress, QList<int>{1});
    EXPECT_FALSE(PageOCR::busySince());
    // The tests after this one find recognition as a new process has it, its children gone.
    PageOCR::resetForTesting(nullptr);
}

} // namespace
