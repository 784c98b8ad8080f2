// A PDF drawn in memory: pages with their media boxes, transforms, and text set in Helvetica.

#include <Pdf/PdfDocument.h>
#include <Pdf/PdfDrawing.h>

#include <gtest/gtest.h>

namespace {

TEST(PdfDrawing, WritesPagesOfTheirBoxesWithTextWhereItWasSet)
{
    PdfDrawing drawing;
    drawing.beginPage(QRectF(0, 0, 595, 842));
    drawing.concat(QTransform(1, 0, 0, 1, 100, 50));
    drawing.save();
    drawing.showText({10, 20}, QStringLiteral("Shown (a) \\ text"), 12, 0);
    drawing.restore();
    drawing.beginPage(QRectF(10, 20, 300, 400)); // ends the first page
    drawing.setTextMode(3);
    drawing.showText({30, 40}, QStringLiteral("Hidden"), 10, 1);
    const PdfDocument document = PdfDocument::fromBytes(drawing.finish());
    ASSERT_EQ(document.pageCount(), 2);
    EXPECT_FALSE(document.wasRepaired());

    const PdfPage shown = document.page(0);
    EXPECT_EQ(shown.mediaBox(), QRectF(0, 0, 595, 842));
    const PdfPageText text = shown.text();
    EXPECT_EQ(text.string(), QStringLiteral("Shown (a) \\ text"));
    const QRectF first = text.characterBounds(0);
    EXPECT_NEAR(first.left(), 110, 0.01);
    EXPECT_LT(first.top(), 70);
    EXPECT_GT(first.bottom(), 70);
    EXPECT_NEAR(text.bounds({0, int(text.string().size())}).width(), PdfDrawing::helveticaWidth(text.string(), 12), 0.05);

    const PdfPage hidden = document.page(1);
    EXPECT_EQ(hidden.mediaBox(), QRectF(10, 20, 300, 400));
    EXPECT_EQ(hidden.text().string(), QStringLiteral("Hidden"));
    const QImage picture = hidden.render();
    QImage white(picture.size(), picture.format());
    white.fill(Qt::white);
    EXPECT_EQ(picture, white) << "invisible text draws nothing";
}

TEST(PdfDrawing, HelveticaKeepsWhatItCanShowAndMeasuresIt)
{
    EXPECT_EQ(PdfDrawing::helveticaShown(QString::fromUtf8("caf\u00e9 \u201cquoted\u201d \u2014 \ufb01ne \u4e2d\t")),
              QString::fromUtf8("caf\u00e9 \u201cquoted\u201d \u2014 fine "));
    // Helvetica's widths per 1000: W 944, a 556, space 278.
    EXPECT_NEAR(PdfDrawing::helveticaWidth(QStringLiteral("W"), 10), 9.44, 1e-6);
    EXPECT_NEAR(PdfDrawing::helveticaWidth(QStringLiteral("a a"), 10), 5.56 + 2.78 + 5.56, 1e-6);
    EXPECT_EQ(PdfDrawing::helveticaWidth(QString::fromUtf8("\u4e2d"), 10), 0);
}

} // namespace
