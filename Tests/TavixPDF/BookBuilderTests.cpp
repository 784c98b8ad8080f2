#include <TavixPDF/BookBuilder.h>
#include <TavixPDF/FigureRenderer.h>
#include <TavixPDF/PDFExtractor.h>
#include <TavixPDF/PageOCR.h>
#include <TavixCore/LayoutAnalyzer.h>

#include "PageTextSupport.h"

#include <Pdf/PdfFailure.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString fixture(const char *name) { return PageTextPdf::fixture(name); }

int figureBlock(const Book &book)
{
    for (qsizetype i = 0; i < book.blocks.size(); ++i)
        if (book.blocks[i].kind.isFigure())
            return int(i);
    return -1;
}

} // namespace

TEST(BookBuilder, BuildsTheArticleWithItsFigure)
{
    QList<std::pair<int, int>> progress;
    const std::optional<BookBuilder::Output> out = BookBuilder::build(
        fixture("article.pdf"), true, 0.4, [&](int done, int total) { progress.append({done, total}); }, {});
    ASSERT_TRUE(out);
    EXPECT_EQ(progress, (QList<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(out->pageCount, 3);
    EXPECT_TRUE(out->imageOnlyPages.isEmpty());
    EXPECT_TRUE(out->unfetchedPages.isEmpty());
    EXPECT_FALSE(out->recognitionIncomplete());
    EXPECT_EQ(out->book.title, u"Wind and Water at Three Quays"_qs);

    const int figure = figureBlock(out->book);
    ASSERT_GE(figure, 0);
    ASSERT_EQ(out->pictures.keys(), QList<int>{figure});
    EXPECT_TRUE(out->pictures[figure].startsWith("\x89PNG"));
    EXPECT_EQ(out->composed.pictures, out->pictures);
    EXPECT_TRUE(out->composed.body.contains(u"<figure class=\"picture\"><img src=\"tavix-picture://b/"_qs
                                            + QString::number(figure) + u".png\""_qs));
    // The figure's box is the trimmed picture's: the drawn curve and axes, within the column.
    const Box box = out->book.blocks[figure].kind.asFigure()->box;
    EXPECT_GT(box.width, 150);
    EXPECT_LT(box.width, 220);
    EXPECT_GT(box.height, 100);
    EXPECT_EQ(out->book.blocks[figure].page, 1);

    // The paragraph from the foot of page 1 goes on at the head of page 2 as one block.
    const QStringList paragraphs = out->book.paragraphs();
    EXPECT_TRUE(std::any_of(paragraphs.begin(), paragraphs.end(), [](const QString &p) {
        return p.contains(u"compared with the wind that blew at the time"_qs);
    }));
    // Running heads and page numbers are gone.
    EXPECT_FALSE(out->composed.text.contains(u"Harbour Studies 7"_qs));
    EXPECT_EQ(out->composed.footnotes.size(), 1);
}

TEST(BookBuilder, PreviewComesOnceFromThePagesReadSoFar)
{
    int previews = 0;
    ComposedBook early;
    const auto out = BookBuilder::build(fixture("article.pdf"), false, 0, {}, [&](const ComposedBook &book) {
        ++previews;
        early = book;
    });
    ASSERT_TRUE(out);
    EXPECT_EQ(previews, 1);
    EXPECT_FALSE(early.chunks.isEmpty());
    EXPECT_LT(early.chunks.size(), out->composed.chunks.size());
    EXPECT_EQ(early.pages.last(), 0); // made after the first page
    const int k = 2; // a sentence that the first page holds whole
    const std::optional<int> place = ComposedBook::place(k, early.chunks, out->composed.chunks);
    ASSERT_TRUE(place);
    EXPECT_EQ(out->composed.chunks[*place].text, early.chunks[k].text);
    // The finished book is the one a build without a preview makes.
    const auto plain = BookBuilder::build(fixture("article.pdf"), false, 0, {}, {});
    ASSERT_TRUE(plain);
    EXPECT_EQ(out->composed.body, plain->composed.body);
    EXPECT_EQ(out->pictures, plain->pictures);

    // Not before the delay, never for a one-page document, never without a callback.
    previews = 0;
    ASSERT_TRUE(BookBuilder::build(fixture("article.pdf"), false, 3600, {}, [&](const ComposedBook &) { ++previews; }));
    ASSERT_TRUE(BookBuilder::build(fixture("one-column.pdf"), false, 0, {}, [&](const ComposedBook &) { ++previews; }));
    EXPECT_EQ(previews, 0);
}

TEST(BookBuilder, LockedAndUnreadableFilesGiveNothing)
{
    EXPECT_FALSE(BookBuilder::build(fixture("encrypted.pdf"), false, 0, {}, {}));
    EXPECT_FALSE(BookBuilder::build(fixture("not-a-pdf.pdf"), false, 0, {}, {}));
    EXPECT_FALSE(BookBuilder::build(fixture("empty.pdf"), false, 0, {}, {}));
    EXPECT_FALSE(BookBuilder::build(fixture("no-such-file.pdf"), false, 0, {}, {}));

    bool called = false;
    const PdfDocument locked = PdfDocument::open(fixture("encrypted.pdf"));
    EXPECT_FALSE(BookBuilder::build(locked, fixture("encrypted.pdf"), false, 0, [&](int, int) { called = true; },
                                    [&](const ComposedBook &) { called = true; }));
    EXPECT_FALSE(called);
}

TEST(BookBuilder, UnlockedCopiesAndCaching)
{
    const QString encrypted = fixture("encrypted.pdf"), plain = fixture("one-column.pdf");
    PdfDocument unlocked = PdfDocument::open(encrypted);
    ASSERT_TRUE(unlocked.unlock(u"secret"_qs));
    EXPECT_FALSE(BookBuilder::mayCache(unlocked, encrypted));
    EXPECT_FALSE(BookBuilder::mayCache(std::nullopt, plain));
    EXPECT_TRUE(BookBuilder::mayCache(PdfDocument::open(plain), plain));
    EXPECT_TRUE(BookBuilder::mayCache(PdfDocument::open(plain), fixture("no-such-file.pdf")));

    EXPECT_FALSE(BookBuilder::unlockedCopy(PdfDocument::open(plain), plain));
    EXPECT_FALSE(BookBuilder::unlockedCopy(PdfDocument::open(encrypted), encrypted)); // still locked
    const std::optional<PdfDocument> copy = BookBuilder::unlockedCopy(unlocked, encrypted);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->path().isEmpty());
    EXPECT_FALSE(copy->isEncrypted());

    // The copy builds the same book as the unencrypted original.
    const auto fromCopy = BookBuilder::build(*copy, encrypted, false, 0, {}, {});
    const auto fromPlain = BookBuilder::build(plain, false, 0, {}, {});
    ASSERT_TRUE(fromCopy && fromPlain);
    EXPECT_EQ(fromCopy->composed.chunks, fromPlain->composed.chunks);
    EXPECT_EQ(fromCopy->composed.body, fromPlain->composed.body);
}

TEST(BookBuilder, PicturesDrawnApartEqualThoseDrawnOneByOne)
{
    const QString path = fixture("article.pdf");
    const PdfDocument document = PdfDocument::open(path);
    const QList<BookBuilder::Region> regions{
        {1, {70, 100, 230, 180}}, {0, {72, 700, 120, 30}}, {2, {320, 60, 240, 100}}, {1, {0, 0, 0.1, 10}}};
    const auto apart = BookBuilder::drawnApart(document, path, regions, {}, 3);
    ASSERT_TRUE(apart);
    ASSERT_EQ(apart->size(), regions.size());
    for (int r = 0; r < regions.size(); ++r) {
        BookBuilder::Picture one;
        if (const auto drawn = FigureRenderer::drawn(document.page(regions[r].page), regions[r].box))
            if (const auto cut = FigureRenderer::cut(*drawn, FigureRenderer::whitePaper))
                one = std::pair{*FigureRenderer::png(cut->image), cut->box};
        EXPECT_EQ((*apart)[r], one) << r;
    }
    EXPECT_FALSE((*apart)[3]);

    // What one build drew is not drawn again: known pictures are taken as they are.
    BookBuilder::Drawings known;
    EXPECT_EQ(BookBuilder::drawn(document, path, regions.mid(0, 2), {}, 3, &known), apart->mid(0, 2));
    EXPECT_EQ(known.size(), 2);
    known[regions[0]] = std::pair{QByteArray("kept"), Box{}};
    const QList<BookBuilder::Picture> again = BookBuilder::drawn(document, path, regions, {}, 3, &known);
    EXPECT_EQ(again[0], known[regions[0]]);
    EXPECT_EQ(again.mid(1), apart->mid(1));
    EXPECT_EQ(known.size(), 4);

    // A worker that cannot open its own copy: nothing, so the caller draws serially.
    EXPECT_FALSE(BookBuilder::drawnApart(document, fixture("no-such-file.pdf"), regions, {}, 2));
    EXPECT_FALSE(BookBuilder::drawnApart(document, fixture("one-column.pdf"), regions, {}, 2)); // other page count
}

TEST(BookBuilder, FiguresAndEquationsWithoutPicturesBecomeParagraphs)
{
    using namespace PageTextPdf;
    // A caption under a band where nothing is drawn, and a numbered display equation set in white:
    // layout analysis finds a figure and an equation, but neither has anything to cut a picture from.
    const QByteArray prose = "The running text of this page goes on from one side of the column to the other side of it.";
    QByteArray content;
    for (double y : {700.0, 688.0, 676.0})
        content += text("F2", 10, 72, y, prose);
    content += text("F2", 9, 72, 520, "Figure 1. Nothing was drawn above this caption.");
    for (double y : {490.0, 478.0})
        content += text("F2", 10, 72, y, prose);
    content += "1 g\n" + text("F2", 10, 72, 440, "E = mc2") + text("F2", 10, 528, 440, "(1)") + "0 g\n";
    for (double y : {402.0, 390.0})
        content += text("F2", 10, 72, y, prose);
    const PdfDocument document = open({Page{content, {}, {}, {}}});

    const PDFExtractor::Result read =
        PDFExtractor::read(document, nullptr, std::nullopt, PDFExtractor::pagesPerOpening, {});
    const Book analysed = LayoutAnalyzer::book(read.pages);
    ASSERT_EQ(analysed.figures().size(), 1);
    ASSERT_EQ(analysed.equations().size(), 1);
    const QString source = analysed.equations().first().source;
    EXPECT_TRUE(source.contains(u"E = mc2"_qs)) << source.toStdString();

    const auto out = BookBuilder::build(document, u"/nowhere/caption.pdf"_qs, false, 0, {}, {});
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->pictures.isEmpty());
    EXPECT_TRUE(out->book.figures().isEmpty());
    EXPECT_TRUE(out->book.equations().isEmpty());
    EXPECT_FALSE(out->composed.body.contains(u"<img"_qs));
    // Both are read as paragraphs: the caption's text, and the equation's as it was set.
    const QStringList paragraphs = out->book.paragraphs();
    EXPECT_TRUE(paragraphs.contains(u"Figure 1. Nothing was drawn above this caption."_qs)) << paragraphs.join(u'|').toStdString();
    EXPECT_TRUE(paragraphs.contains(source)) << paragraphs.join(u'|').toStdString();
}

// Two columns of Times-Roman 10 on 12 whose lines share baselines, and a large light "DRAFT"
// laid at 55 degrees across both and the gutter between them, as preprints stamp every page.
TEST(BookBuilder, ADiagonalWatermarkLeavesTheColumnsWhole)
{
    using namespace PageTextPdf;
    const QStringList left{
        u"The keeper of the northern light kept a log of every ship that passed the point, and the log grew "
        "thicker with each winter that the harbour stayed open to the fishing fleet."_qs,
        u"In the spring the tide tables were copied by hand into a new book, because the old ones had been "
        "soaked by the storms and could no longer be read by the lamp at night."_qs,
        u"Each evening the lamp was trimmed and the brass polished until it shone, and the keeper wrote the "
        "hour of lighting in the margin beside the name of the wind."_qs,
        u"His daughter learned the signals before she could read, and she would stand at the rail with the "
        "flags folded under her arm whenever a schooner rounded the reef."_qs};
    const QStringList right{
        u"Across the bay the ferry ran twice a day, weather permitting, and its captain counted the "
        "passengers with a pencil stub on the back of an envelope kept in his coat."_qs,
        u"Nobody in the village could remember a year without a wreck, yet the lifeboat crew had saved every "
        "sailor since the new station was built above the shingle beach."_qs,
        u"The postmistress sorted letters for the islands on Thursdays and sealed the canvas bag with red wax "
        "that she warmed over the small stove behind her counter."_qs,
        u"When the fog came in the church bell was rung every minute, so that the boats still out beyond the "
        "breakwater could find their way home by sound alone."_qs};
    // Lines of at most 46 characters, the first of each paragraph indented.
    const auto column = [](const QStringList &paragraphs, double x) {
        QByteArray content;
        double y = 700;
        for (const QString &paragraph : paragraphs) {
            QStringList lines{QString()};
            for (const QString &word : paragraph.split(u' ')) {
                if (!lines.last().isEmpty() && lines.last().size() + 1 + word.size() > 46)
                    lines.append(QString());
                lines.last() += (lines.last().isEmpty() ? u""_qs : u" "_qs) + word;
            }
            for (qsizetype i = 0; i < lines.size(); ++i, y -= 12)
                content += text("F2", 10, x + (i == 0 ? 10 : 0), y, lines[i].toLatin1());
        }
        return content;
    };
    const QByteArray content = column(left, 72) + column(right, 318) + turnedText("F3", 150, 55, 120, 330, "DRAFT");
    const PdfDocument document = open({Page{content, "/F3 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>"}});

    const PDFExtractor::Result read =
        PDFExtractor::read(document, nullptr, std::nullopt, PDFExtractor::pagesPerOpening, {});
    const Book book = LayoutAnalyzer::book(read.pages);
    EXPECT_EQ(book.paragraphs(), left + right) << book.paragraphs().join(u"\n"_qs).toStdString();
    EXPECT_TRUE(book.tables().isEmpty());
    for (const Block &b : book.blocks)
        EXPECT_TRUE(b.kind.isParagraph()) << b.text.toStdString();
}

TEST(BookBuilder, AKidThatIsNotAPageReadsAsAnEmptyPage)
{
    using namespace PageTextPdf;
    QByteArray bytes = make({Page{text("F2", 12, 72, 700, "The first page has its text."), {}, {}, {}},
                             Page{text("F2", 12, 72, 700, "The second page cannot be found."), {}, {}, {}},
                             Page{text("F2", 12, 72, 700, "The third page has its text too."), {}, {}, {}}});
    // Same length, so the cross-reference table stays right and the file is not repaired.
    bytes.replace("/Kids [3 0 R 4 0 R 5 0 R ]", "/Kids [3 0 R [0 1] 5 0 R ]");
    const PdfDocument document = PdfDocument::fromBytes(bytes);
    const auto out = BookBuilder::build(document, u"/nowhere/gap.pdf"_qs, false, 0, {}, {});
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->unfetchedPages.isEmpty());
    EXPECT_EQ(out->pageCount, 3);
    const QString text = out->book.paragraphs().join(u'|');
    EXPECT_TRUE(text.contains(u"The first page has its text."_qs)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"The third page has its text too."_qs)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"second page"_qs)) << text.toStdString();
}

TEST(BookBuilder, ScanThroughRecognition)
{
    const auto out = BookBuilder::build(fixture("scan.pdf"), true, 0.4, {}, {});
    ASSERT_TRUE(out);
    EXPECT_EQ(out->imageOnlyPages, QList<int>{0});
    EXPECT_FALSE(out->recognitionIncomplete());
    EXPECT_TRUE(out->composed.text.contains(u"harbour master"_qs, Qt::CaseInsensitive));
}

TEST(BookBuilder, ABookBuiltWithoutRecognitionSaysSo)
{
    // No recognizer can start: the scan yields no text, and the output says the book is incomplete.
    qputenv("TESSDATA_PREFIX", "/nonexistent");
    PageOCR::resetForTesting(nullptr);
    const auto out = BookBuilder::build(fixture("scan.pdf"), true, 0.4, {}, {});
    qunsetenv("TESSDATA_PREFIX");
    PageOCR::resetForTesting(nullptr);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->imageOnlyPages, QList<int>{0});
    EXPECT_TRUE(out->composed.chunks.isEmpty());
    EXPECT_TRUE(out->recognitionIncomplete());
}

TEST(BookBuilder, StoppedBuildEndsAtTheNextPageAndGivesNothing)
{
    const PdfDocument document = PdfDocument::open(fixture("article.pdf"));
    QList<int> done;
    int previews = 0;
    const auto out = BookBuilder::build(
        document, fixture("article.pdf"), false, 0, [&](int pages, int) { done.append(pages); },
        [&](const ComposedBook &) { ++previews; }, [&] { return !done.isEmpty(); });
    EXPECT_FALSE(out);
    EXPECT_EQ(done, QList<int>{1});
    EXPECT_EQ(previews, 0);
}
