#include <TavixViewer/PagePhotos.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using namespace PagePhotos;

QImage filled(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(colour);
    return image;
}

int dark(const QImage &i) { return darkEdges(i.constBits(), i.bytesPerLine(), i.width(), i.height()); }
int bright(const QImage &i) { return brightEdges(i.constBits(), i.bytesPerLine(), i.width(), i.height()); }
int black(const QImage &i) { return blackEdges(i.constBits(), i.bytesPerLine(), i.width(), i.height()); }
Colourfulness colourOf(const QImage &i) { return colour(i.constBits(), i.bytesPerLine(), i.width(), i.height()); }
bool photograph(const QImage &i) { return isPhotographPage(i.constBits(), i.bytesPerLine(), i.width(), i.height()); }

// Every hue in turn along the rows, strongly coloured and neither white nor black.
QImage rainbow(int width, int height)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, QColor::fromHsvF(float(x) / width, 0.8f, 0.7f));
    return image;
}

TEST(PagePhotosPixels, Blocks)
{
    // Luma 0.2126 R + 0.7152 G + 0.0722 B of the bytes: thresholds 183.6 (bright) and 76.5 (dark).
    QImage image = filled(10, 10, QColor(184, 184, 184));
    const auto paper = [&](Range x, Range y) { return looksLikePaper(image.constBits(), image.bytesPerLine(), x, y); };
    const auto darkBlock = [&](Range x, Range y) { return looksDark(image.constBits(), image.bytesPerLine(), x, y); };
    EXPECT_TRUE(paper({0, 10}, {0, 10}));
    EXPECT_TRUE(paper({3, 3}, {0, 10})); // no pixels
    EXPECT_FALSE(darkBlock({3, 3}, {0, 10}));
    image.fill(QColor(183, 183, 183));
    EXPECT_FALSE(paper({0, 10}, {0, 10}));
    // 4 of 10 columns bright: paper; 3: not.
    QPainter(&image).fillRect(0, 0, 4, 10, Qt::white);
    EXPECT_TRUE(paper({0, 10}, {0, 10}));
    EXPECT_FALSE(paper({1, 10}, {0, 10}));
    // 6 of 10 columns dark: dark; 5: not. 76 is dark, 77 is not.
    image.fill(QColor(77, 77, 77));
    QPainter(&image).fillRect(0, 0, 6, 10, QColor(76, 76, 76));
    EXPECT_TRUE(darkBlock({0, 10}, {0, 10}));
    EXPECT_FALSE(darkBlock({1, 10}, {0, 10}));
    EXPECT_TRUE(darkBlock({0, 6}, {2, 4}));
}

TEST(PagePhotosPixels, EdgeBands)
{
    EXPECT_EQ(dark(filled(4, 100, Qt::black)), 0); // two bands of 2 leave nothing inside
    EXPECT_EQ(dark(filled(320, 240, Qt::black)), 4);
    EXPECT_EQ(black(filled(320, 240, Qt::black)), 4);
    EXPECT_EQ(bright(filled(320, 240, Qt::black)), 0);
    EXPECT_EQ(dark(filled(320, 240, QColor(114, 114, 114))), 4); // edge-dark is below 114.75
    EXPECT_EQ(dark(filled(320, 240, QColor(115, 115, 115))), 0);
    // Bands of 10 pixels: white on top and left only.
    QImage framed = filled(320, 240, Qt::black);
    QPainter p(&framed);
    p.fillRect(0, 0, 320, 10, Qt::white);
    p.fillRect(0, 0, 10, 240, Qt::white);
    p.end();
    EXPECT_EQ(bright(framed), 2);
    EXPECT_EQ(black(framed), 2);
    // A band counts from 80 % of its pixels.
    QImage striped = filled(320, 240, Qt::white);
    QPainter(&striped).fillRect(0, 0, 64, 240, Qt::black); // 20 % of every row band
    EXPECT_EQ(bright(striped), 3);
    QPainter(&striped).fillRect(0, 0, 65, 240, Qt::black);
    EXPECT_EQ(bright(striped), 1);
}

TEST(PagePhotosPixels, Colourfulness)
{
    const Colourfulness grey = colourOf(filled(20, 20, QColor(90, 90, 90)));
    EXPECT_EQ(grey.share, 0);
    EXPECT_EQ(grey.oneHue, 0);
    QImage half = filled(20, 20, Qt::white);
    QPainter(&half).fillRect(0, 0, 10, 20, Qt::red);
    const Colourfulness red = colourOf(half);
    EXPECT_DOUBLE_EQ(red.share, 0.5);
    EXPECT_DOUBLE_EQ(red.oneHue, 1);
    const Colourfulness all = colourOf(rainbow(120, 40));
    EXPECT_DOUBLE_EQ(all.share, 1);
    EXPECT_NEAR(all.oneHue, 1.0 / 6, 0.02);
    // Chroma must be above 51.
    EXPECT_EQ(colourOf(filled(4, 4, QColor(151, 100, 100))).share, 0);
    EXPECT_EQ(colourOf(filled(4, 4, QColor(152, 100, 100))).share, 1);
}

TEST(PagePhotosPixels, PhotographPage)
{
    EXPECT_TRUE(photograph(rainbow(320, 240)));
    EXPECT_FALSE(photograph(filled(0, 0, Qt::red)));
    // One hue: a wash, not a photograph.
    EXPECT_FALSE(photograph(filled(320, 240, QColor(40, 90, 160))));
    // Grey-scale.
    EXPECT_FALSE(photograph(filled(320, 240, QColor(100, 100, 100))));
    // White margins as wide as the edge band on two sides.
    QImage margins = rainbow(320, 240);
    QPainter p(&margins);
    p.fillRect(0, 0, 320, 10, Qt::white);
    p.fillRect(0, 230, 320, 10, Qt::white);
    p.end();
    EXPECT_FALSE(photograph(margins));
    // One margin is allowed.
    QImage one = rainbow(320, 240);
    QPainter(&one).fillRect(0, 0, 320, 10, Qt::white);
    EXPECT_TRUE(photograph(one));
}

} // namespace
