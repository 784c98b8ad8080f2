#include <TavixViewer/PageTheme.h>

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

namespace {

struct Rgb {
    double r, g, b;
};

// The pixel at the middle of `colour` tinted in `theme`, as 0 to 1.
Rgb tinted(PageTheme theme, QColor colour, bool colours)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    theme.tint(image, image.rect(), colours);
    const QColor c = image.pixelColor(4, 4);
    return {c.redF(), c.greenF(), c.blueF()};
}

void expectNear(Rgb got, Rgb want)
{
    EXPECT_NEAR(got.r, want.r, 1.0 / 255);
    EXPECT_NEAR(got.g, want.g, 1.0 / 255);
    EXPECT_NEAR(got.b, want.b, 1.0 / 255);
}

TEST(PageTheme, RawValuesNamesAndGroups)
{
    QStringList raw, names;
    for (PageTheme t : PageTheme::allCases()) {
        raw << t.rawValue();
        names << t.name();
        EXPECT_EQ(PageTheme::fromRawValue(t.rawValue()), t);
        EXPECT_EQ(t.id(), t.rawValue());
        EXPECT_EQ(t.startsGroup(), t == PageTheme::normal || t == PageTheme::dark);
        EXPECT_EQ(t.backdrop().has_value(), t != PageTheme::auto_ && t != PageTheme::normal);
    }
    EXPECT_EQ(raw.join(u','), u"auto,normal,sepia,grey,dark,dusk,midnight,black");
    EXPECT_EQ(names.join(u','), u"Automatic,Light,Sepia,Grey,Dark,Dusk,Midnight,Black");
    EXPECT_EQ(PageTheme::fromRawValue(QStringLiteral("Dark")), std::nullopt);
    EXPECT_EQ(PageTheme::fromRawValue(QString()), std::nullopt);
    EXPECT_EQ(PageTheme::fromRawValue(QStringLiteral("midnight")), PageTheme::midnight);
}

TEST(PageTheme, ResolvedDarkAndContrast)
{
    EXPECT_EQ(PageTheme(PageTheme::auto_).resolved(true), PageTheme::dark);
    EXPECT_EQ(PageTheme(PageTheme::auto_).resolved(false), PageTheme::normal);
    EXPECT_EQ(PageTheme(PageTheme::sepia).resolved(true), PageTheme::sepia);
    QStringList dark;
    for (PageTheme t : PageTheme::allCases())
        if (t.isDark())
            dark << t.rawValue();
    EXPECT_EQ(dark.join(u','), u"dark,dusk,midnight,black");
    EXPECT_NEAR(PageTheme(PageTheme::normal).contrast(), 21, 1e-9);
    EXPECT_NEAR((PageTheme::Tone{0.5, 0.5, 0.5}).luminance(), 0.21404, 1e-5);
    EXPECT_EQ(PageTheme(PageTheme::sepia).paper(), QColor::fromRgbF(0.98f, 0.93f, 0.82f));
}

TEST(PageTheme, TintTable)
{
    const QColor white(255, 255, 255), black(0, 0, 0), grey(QColor::fromRgbF(0.5, 0.5, 0.5));
    struct Case {
        PageTheme theme;
        QColor colour;
        Rgb want;
    };
    const Case cases[] = {
        {PageTheme::sepia, white, {0.98, 0.93, 0.82}},
        {PageTheme::sepia, black, {0.23, 0.17, 0.10}},
        {PageTheme::sepia, grey, {0.605, 0.55, 0.46}},
        {PageTheme::grey, white, {0.86, 0.86, 0.85}},
        {PageTheme::dark, white, {0.11, 0.11, 0.12}},
        {PageTheme::dark, black, {0.88, 0.88, 0.87}},
        {PageTheme::dark, grey, {0.495, 0.495, 0.495}},
        {PageTheme::midnight, white, {0.07, 0.09, 0.13}},
        {PageTheme::black, white, {0, 0, 0}},
        {PageTheme::black, black, {0.8, 0.8, 0.8}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.theme.rawValue().toStdString() + " " + c.colour.name().toStdString());
        expectNear(tinted(c.theme, c.colour, true), c.want);
        expectNear(tinted(c.theme, c.colour, false), c.want); // greys have no hue to keep
    }
}

TEST(PageTheme, DarkThemesKeepHuesOnlyWithTheColourStep)
{
    // Red inverts to cyan; the Color blend gives back red's hue at the inverse's lightness.
    const Rgb kept = tinted(PageTheme::dusk, Qt::red, true);
    expectNear(kept, {0.13 + 0.77, 0.11 + 0.73 * 4 / 7.0, 0.09 + 0.65 * 4 / 7.0});
    EXPECT_GT(kept.r, kept.g + 0.3);
    const Rgb inverted = tinted(PageTheme::dusk, Qt::red, false);
    expectNear(inverted, {0.13, 0.84, 0.74});
    EXPECT_GT(inverted.g, inverted.r + 0.5);
    // Light themes never invert: red stays red.
    const Rgb sepia = tinted(PageTheme::sepia, Qt::red, true);
    expectNear(sepia, {0.98, 0.17, 0.10});
}

// Runs of one colour, colours changing at every pixel, and a run that goes on into the next row:
// each pixel comes out as it does alone.
TEST(PageTheme, AWholeAreaIsTintedPixelByPixel)
{
    QImage image(9, 3, QImage::Format_RGB32);
    const QRgb paper = qRgb(255, 255, 255), ink = qRgb(20, 20, 20), red = qRgb(200, 30, 40), blue = qRgb(10, 40, 220);
    const QList<QRgb> pixels{paper, paper, paper, ink,  red,  ink,   blue,  blue,  paper, //
                             paper, red,   blue,  red,  blue, paper, paper, ink,   ink,   //
                             ink,   ink,   paper, paper, red, red,   red,   paper, blue};
    for (int i = 0; i < pixels.size(); ++i)
        image.setPixel(i % 9, i / 9, pixels[i]);
    for (const PageTheme theme : {PageTheme(PageTheme::dark), PageTheme(PageTheme::sepia)})
        for (const bool colours : {true, false}) {
            QImage whole = image;
            theme.tint(whole, whole.rect(), colours);
            for (int i = 0; i < pixels.size(); ++i) {
                QImage alone(1, 1, QImage::Format_RGB32);
                alone.setPixel(0, 0, pixels[i]);
                theme.tint(alone, alone.rect(), colours);
                EXPECT_EQ(whole.pixel(i % 9, i / 9), alone.pixel(0, 0)) << i << " " << colours;
            }
            // Red first in memory, as pages are drawn for tinting: the same pixels, as RGB32.
            QImage redFirst = image.convertToFormat(QImage::Format_RGBX8888);
            theme.tint(redFirst, redFirst.rect(), colours);
            EXPECT_EQ(redFirst.format(), QImage::Format_RGB32);
            EXPECT_EQ(redFirst, whole);
        }
}

TEST(PageTheme, AutoAndNormalLeaveTheImageAlone)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            image.setPixel(x, y, qRgba(x * 16, y * 16, 128, 255));
    const QImage before = image;
    for (PageTheme t : {PageTheme::auto_, PageTheme::normal}) {
        t.tint(image, image.rect(), true);
        EXPECT_EQ(image, before);
    }
    // Only the area changes.
    PageTheme(PageTheme::dark).tint(image, QRect(0, 0, 8, 16), true);
    EXPECT_NE(image.pixel(2, 2), before.pixel(2, 2));
    EXPECT_EQ(image.pixel(12, 2), before.pixel(12, 2));
}

TEST(PageTheme, SwatchShowsPaperAndInk)
{
    const QImage light = PageTheme(PageTheme::sepia).swatch(2);
    EXPECT_EQ(light.size(), QSize(36, 28));
    EXPECT_EQ(light.deviceIndependentSize(), QSizeF(18, 14));
    // Paper below the bars, ink on the long bar (y 8 to 9.5 up from the bottom), nothing in the corner.
    EXPECT_EQ(light.pixelColor(30, 20).rgb(), PageTheme(PageTheme::sepia).paper().rgb());
    EXPECT_EQ(light.pixelColor(14, 10).rgb(), PageTheme(PageTheme::sepia).inkTone().color().rgb());
    EXPECT_EQ(qAlpha(light.pixel(0, 0)), 0);
    const QImage automatic = PageTheme(PageTheme::auto_).swatch(2);
    EXPECT_EQ(automatic.pixelColor(4, 20).rgb(), QColor(Qt::white).rgb());
    EXPECT_EQ(automatic.pixelColor(30, 20).rgb(), PageTheme(PageTheme::dark).paper().rgb());
}

} // namespace
