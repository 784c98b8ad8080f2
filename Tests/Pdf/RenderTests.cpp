#include "PdfTestSupport.h"

#include <QImage>
#include <QPolygonF>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

bool hasInk(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                return true;
    return false;
}

} // namespace

TEST(PdfRender, SamePageFromFourThreadsGivesIdenticalImages)
{
    PdfDocument doc = openFixture("annotations.pdf");
    const PdfPage page = doc.page(0);
    std::vector<QImage> images(4 * 3);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Each thread also loads the page through its own handle.
            const PdfPage own = doc.page(0);
            for (int i = 0; i < 3; ++i)
                images[t * 3 + i] = (i % 2 ? own : page).render(rendering(1.5));
        });
    for (std::thread &t : threads)
        t.join();
    ASSERT_EQ(images[0].size(), QSize(918, 1188));
    EXPECT_TRUE(hasInk(images[0]));
    for (const QImage &image : images)
        EXPECT_TRUE(image == images[0]);
}

// Red first in memory: the same drawing, coloured annotations included, in the other order; an
// image of the other format is refused.
TEST(PdfRender, RedFirstIsTheSameDrawingInTheOtherOrder)
{
    const PdfPage page = openFixture("annotations.pdf").page(0);
    const QImage plain = page.render(rendering(1.5));
    PdfRenderOptions options = rendering(1.5);
    options.rgbOrder = true;
    const QImage redFirst = page.render(options);
    ASSERT_EQ(redFirst.format(), QImage::Format_RGBX8888);
    EXPECT_TRUE(redFirst.convertToFormat(QImage::Format_RGB32) == plain);
    QImage other(plain.size(), QImage::Format_RGB32);
    EXPECT_FALSE(page.render(options, other));
}

TEST(PdfRender, TileOfARegionMatchesTheWholePage)
{
    // Regions cutting through lines of text, pictures, a form, annotations and a turned page, at
    // the page's edges and inside it: each is the same pixels as that part of the whole page.
    const struct {
        const char *file;
        double scale;
        QRectF region;
    } cases[] = {
        {"two-column.pdf", 2, QRectF(60, 80, 200, 150)},
        {"two-column.pdf", 2, QRectF(0, 0, 612, 100)},
        {"two-column.pdf", 1.5, QRectF(300, 400, 312, 392)},
        {"scan.pdf", 1, QRectF(100, 100, 50, 300)},
        {"form-xobject.pdf", 1.5, QRectF(10, 10, 300, 300)},
        {"annotations.pdf", 2, QRectF(50, 50, 250, 250)},
        {"rotated.pdf", 1, QRectF(400, 300, 200, 150)},
        {"themes.pdf", 1, QRectF(100, 200, 300, 300)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const PdfPage page = openFixture(c.file).page(0);
        const QImage whole = page.render(rendering(c.scale));
        const QImage tile = page.render(rendering(c.scale, c.region));
        const QRect pixels(int(c.region.x() * c.scale), int(c.region.y() * c.scale), tile.width(), tile.height());
        ASSERT_FALSE(tile.isNull());
        ASSERT_TRUE(whole.rect().contains(pixels)) << pixels.x() << "," << pixels.y();
        EXPECT_TRUE(hasInk(tile));
        EXPECT_TRUE(tile == whole.copy(pixels));
    }
}

TEST(PdfRender, AnnotationsAreDrawnOnlyWhenAsked)
{
    const PdfPage page = openFixture("annotations.pdf").page(0);
    // Inside the highlight over "This sentence", between two glyph rows: yellow with, white without.
    const QPointF inHighlight = page.geometry().map(QPointF(75, 792 - 111), PdfSpace::user, PdfSpace::displayDown);
    const QImage with = page.render(rendering(1));
    const QImage without = page.render(rendering(1, {}, false));
    const QRgb a = with.pixel(inHighlight.toPoint()), b = without.pixel(inHighlight.toPoint());
    EXPECT_GT(qRed(a), 200);
    EXPECT_GT(qGreen(a), 200);
    EXPECT_LT(qBlue(a), 100);
    EXPECT_EQ(b, qRgb(255, 255, 255));
    // The ink stroke's crossbar (y 320 from x 310 to 390) likewise.
    const QPoint ink = page.geometry().map(QPointF(350, 320), PdfSpace::user, PdfSpace::displayDown).toPoint();
    EXPECT_GT(qBlue(with.pixel(ink)), 200);
    EXPECT_LT(qRed(with.pixel(ink)), 100);
    EXPECT_EQ(without.pixel(ink), qRgb(255, 255, 255));
}

// Object 12 of comments.pdf is a highlight without an appearance whose /QuadPoints holds one and a
// half quadrilaterals. Drawn from its whole quadrilateral alone, the page below it is what
// pdftoppm draws there; a quadrilateral completed with zeros would be a wedge down to the corner.
TEST(PdfRender, AHighlightDrawsOnlyItsWholeQuadrilaterals)
{
    const QString path = fixture("comments.pdf");
    QTemporaryDir dir;
    QProcess pdftoppm;
    pdftoppm.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                                                QStringLiteral("-singlefile"), QStringLiteral("-f"), QStringLiteral("1"),
                                                QStringLiteral("-l"), QStringLiteral("1"), path, dir.filePath(QStringLiteral("p"))});
    ASSERT_TRUE(pdftoppm.waitForFinished(60000));
    ASSERT_EQ(pdftoppm.exitCode(), 0);
    const QImage theirs = QImage(dir.filePath(QStringLiteral("p.png"))).convertToFormat(QImage::Format_RGB32);
    const PdfPage page = PdfDocument::open(path).page(0);
    const QImage ours = page.render(rendering(1));
    ASSERT_EQ(ours.size(), theirs.size());

    // The wedge's triangle, from the half quadrilateral's edge (y 582, x 72 to 200) to the corner.
    auto shown = [&](double x, double y) { return page.geometry().map(QPointF(x, y), PdfSpace::user, PdfSpace::displayDown); };
    const QPolygonF wedge({shown(72, 582), shown(200, 582), shown(0, 0)});
    int inside = 0, apart = 0;
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x) {
            if (!wedge.containsPoint(QPointF(x + 0.5, y + 0.5), Qt::OddEvenFill))
                continue;
            ++inside;
            apart += std::abs(qGray(ours.pixel(x, y)) - qGray(theirs.pixel(x, y))) > 96;
        }
    ASSERT_GT(inside, 10000);
    EXPECT_LT(apart, inside / 200) << apart << " of " << inside << " pixels differ";

    // The whole quadrilateral is drawn (yellow, the annotation having no colour of its own).
    const QRect quadrilateral = QRectF(shown(72, 612), shown(116.319, 599)).toAlignedRect();
    int yellow = 0;
    for (int y = quadrilateral.top(); y <= quadrilateral.bottom(); ++y)
        for (int x = quadrilateral.left(); x <= quadrilateral.right(); ++x)
            yellow += qRed(ours.pixel(x, y)) > 200 && qBlue(ours.pixel(x, y)) < 120;
    EXPECT_GT(yellow, quadrilateral.width() * quadrilateral.height() / 3);
}

TEST(PdfRender, ScanPageDrawsItsPictureAndEmptyRegionsDrawNothing)
{
    const PdfPage page = openFixture("scan.pdf").page(0);
    const QImage image = page.render(rendering(0.5));
    EXPECT_EQ(image.size(), QSize(306, 396));
    EXPECT_TRUE(hasInk(image));
    EXPECT_TRUE(page.render(rendering(0)).isNull());
    EXPECT_TRUE(page.render(rendering(1, QRectF(0, 0, 0.1, 0.1))).isNull());
}

TEST(PdfRender, ManyDocumentsFromManyThreadsAtOnce)
{
    // Engine caches are shared by all documents: drawing several of them on several threads at
    // once must neither deadlock nor mix them up.
    std::vector<PdfDocument> docs;
    for (int i = 0; i < 6; ++i)
        docs.push_back(PdfDocument::fromBytes(
            makePdf({"BT /F1 20 Tf 20 150 Td (Page " + QByteArray::number(i) + ") Tj ET", "0 0 1 rg 10 10 50 50 re f"})));
    for (const char *name : {"two-column.pdf", "annotations.pdf", "rotated.pdf", "form-xobject.pdf", "one-column.pdf"})
        docs.push_back(openFixture(name));
    std::vector<std::thread> threads;
    std::atomic<int> drawn = 0;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 11; ++round) {
                const PdfDocument &doc = docs[size_t((t + round) % docs.size())];
                const PdfPage page = doc.page(round % doc.pageCount());
                if (!page.render(rendering(0.5)).isNull())
                    ++drawn;
            }
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(drawn, 88);
}
