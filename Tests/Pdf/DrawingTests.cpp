// A PDF drawn in memory: pages with their media boxes, transforms, and text set in Helvetica.

#include <Pdf/PdfDocument.h>
#include <Pdf/PdfDrawing.h>

#include <gtest/gtest.h>

namespace {

TEST(PdfDrawing, WritesPagesOfTheirBoxesWithTextWhereItWasSet)
{
    PdfDrawing drawing;
    drawing.beginPage(QRectF(0, 0, 595, 842));
    // The offset is set before save(), so it also holds inside the save/restore pair: text placed
    // at (10, 20) starts at (110, 70) on the page, which is what the character bounds below are
    // measured against.
    drawing.concat(PdfMatrix::translation(100, 50));
    drawing.save();
    // Parentheses and the backslash are special characters in a PDF literal string, so reading
    // them back unchanged shows that the writer keeps them intact.
    drawing.showText({10, 20}, QStringLiteral("Shown (a) \\ text"), 12, 0);
    drawing.restore();
    drawing.beginPage(QRectF(10, 20, 300, 400)); // ends the first page
    // Mode 3 neither fills nor strokes glyphs, yet the text stays in the content stream. That is
    // why it can be extracted while the rendering stays blank.
    drawing.setTextMode(3);
    drawing.showText({30, 40}, QStringLiteral("Hidden"), 10, 1);
    const PdfDocument document = PdfDocument::fromBytes(drawing.finish());
    ASSERT_EQ(document.pageCount(), 2);
    EXPECT_FALSE(document.wasRepaired());

    const PdfPage shown = document.page(0);
    EXPECT_EQ(shown.mediaBox(), QRectF(0, 0, 595, 842));
    const PdfPageText text = shown.text();
    EXPECT_EQ(text.string(), QStringLiteral("Shown (a) \\ text"));
    // PDF's y axis points up while QRectF's top() is the smaller y, so top() is the lower edge of
    // the glyph and the baseline at 70 falls between the two.
    const QRectF first = text.characterBounds(0);
    EXPECT_NEAR(first.left(), 110, 0.01);
    EXPECT_LT(first.top(), 70);
    EXPECT_GT(first.bottom(), 70);
    // The engine's extent of the whole string is held against the writer's own width table.
    EXPECT_NEAR(text.bounds({0, int(text.string().size())}).width(), PdfDrawing::textWidth(text.string(), 12), 0.05);

    const PdfPage hidden = document.page(1);
    EXPECT_EQ(hidden.mediaBox(), QRectF(10, 20, 300, 400));
    EXPECT_EQ(hidden.text().string(), QStringLiteral("Hidden"));
    const QImage picture = hidden.render();
    QImage white(picture.size(), picture.format());
    white.fill(Qt::white);
    EXPECT_EQ(picture, white) << "invisible text draws nothing";
}

TEST(PdfDrawing, SetsEveryCharacterButControlsAndMeasuresIt)
{
    const QString text = QString::fromUtf8("caf\u00e9 \u201cquoted\u201d \u2014 \ufb01ne \u2212\u2265 \u4e2d \U0001D400\t");
    // Only the tab at the end is dropped. U+1D400 takes two UTF-16 units and must survive as a
    // pair.
    EXPECT_EQ(PdfDrawing::shownText(text), text.chopped(1));
    // Helvetica's widths per 1000: W 944, a 556, space 278, f 278, i 222, n 556.
    EXPECT_NEAR(PdfDrawing::textWidth(QStringLiteral("W"), 10), 9.44, 1e-6);
    EXPECT_NEAR(PdfDrawing::textWidth(QStringLiteral("a a"), 10), 5.56 + 2.78 + 5.56, 1e-6);
    // The ligature is measured as f plus i: 278 + 222 = 500 per 1000, so 5.0 at size 10.
    EXPECT_NEAR(PdfDrawing::textWidth(QString::fromUtf8("\ufb01"), 10), 2.78 + 2.22, 1e-6) << "as its decomposition";
    EXPECT_NEAR(PdfDrawing::textWidth(QString::fromUtf8("\u4e2d"), 10), 5.56, 1e-6) << "a mean width";
}

// Text outside WinAnsi goes into the composite font, whose map gives every character back.
TEST(PdfDrawing, CharactersOutsideWinAnsiAreReadBack)
{
    const QString text = QString::fromUtf8("x \u2212 y \u2265 0, \u03b1\u03b2\u03b3 na\u00efve \u0103 \u4e2d\u6587 \U0001D400");
    PdfDrawing drawing;
    drawing.beginPage(QRectF(0, 0, 400, 200));
    drawing.setTextMode(3);
    drawing.showText({20, 100}, text, 12, 0.5);
    drawing.beginPage(QRectF(0, 0, 400, 200));
    drawing.showText({20, 100}, QString::fromUtf8("\u03a9 only"), 12, 0);
    const PdfDocument document = PdfDocument::fromBytes(drawing.finish());
    EXPECT_FALSE(document.wasRepaired());
    const PdfPageText read = document.page(0).text();
    EXPECT_EQ(read.string(), text);
    // Each character has its own place, left to right.
    for (int i = 1; i < read.string().size(); ++i) {
        // The second half of a surrogate pair belongs to the same glyph as the first, so it has no
        // place further right.
        if (read.string()[i].isLowSurrogate())
            continue;
        EXPECT_GT(read.characterBounds(i).left(), read.characterBounds(i - 1).left()) << i;
    }
    EXPECT_EQ(document.page(1).text().string(), QString::fromUtf8("\u03a9 only"));
}

} // namespace
