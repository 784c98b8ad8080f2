/*
 * Compares themed page drawing with the plain render of the same page, mostly by probing single
 * pixels at points given in user space. Theme and photograph setting are shared state in
 * PageDrawing, so a test holds a DrawingChoice while it draws, and its destructor puts the
 * defaults back for the next test. The first tests call ThemedPages directly, later ones check the
 * first-draw hook, the statistics and the queued notification, and the last one draws through a
 * PdfView.
 */
#include "ThemedTestSupport.h"

#include <PdfView/PdfView.h>

#include <QPainter>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

constexpr double scale = 0.5;

// A new Counters takes the running totals through its member initialisers, and since() gives what
// was added after that. Draws made by earlier tests therefore do not matter.
struct Counters {
    int photo = PageDrawing::photoDraws();
    int plain = PageDrawing::plainDraws();
    Counters since() const { return {PageDrawing::photoDraws() - photo, PageDrawing::plainDraws() - plain}; }
};

// What a probed pixel must be: the plain render's colour, that colour put through the theme's
// tint, or the theme's paper.
enum class Expect { plain, tinted, paper };

struct Probe {
    QPointF at; // user space
    Expect expect;
};

// The two counts are for one draw; left at 0, they state that neither counter may move.
struct Case {
    const char *name;
    ThemesPage page;
    PageTheme theme;
    bool keepsPhotos;
    QList<Probe> probes;
    int photoDraws = 0;
    int plainDraws = 0;
};

// User space, with y going up the page. photoMiddle at y 470 is halfway between the photograph's
// edges at 380 and 560; on a page 792 high that is 322 down from the top, or pixel row 161 at
// scale 0.5.
const QPointF blank(500, 150), redBox(120, 525), photoMiddle(192, 470), logoWhite(430, 570), logoRed(470, 610),
    photoOnly(150, 400), logoOverPhoto(320, 340), logoBesidePhoto(420, 340);

TEST(ThemedPages, DecisionTable)
{
    const PdfDocument document = openFixture("themes.pdf");
    // A dark page or scan stays plain in the dark themes even when photographs are not kept, but
    // sepia tints the dark scan. A photograph page stays plain only while photographs are kept,
    // and grey tints the placed photograph even then. An image lying over a kept photograph is
    // still themed.
    const Case cases[] = {
        {"transparent page in sepia", transparent, PageTheme::sepia, true, {{blank, Expect::paper}, {redBox, Expect::tinted}}},
        {"transparent page in dark", transparent, PageTheme::dark, true, {{blank, Expect::paper}, {redBox, Expect::tinted}}},
        {"dark page", darkVector, PageTheme::dark, true, {{blank, Expect::plain}}, 0, 1},
        {"dark page, photos not kept", darkVector, PageTheme::black, false, {{blank, Expect::plain}}, 0, 1},
        {"dark scan", darkScan, PageTheme::midnight, false, {{blank, Expect::plain}}, 0, 1},
        {"dark scan in sepia", darkScan, PageTheme::sepia, true, {{blank, Expect::tinted}}},
        {"photograph page", photograph, PageTheme::dark, true, {{blank, Expect::plain}}, 0, 1},
        {"photograph page, photos not kept", photograph, PageTheme::dark, false, {{blank, Expect::tinted}}},
        {"placed photograph", photoAndLogo, PageTheme::dusk, true,
         {{photoMiddle, Expect::plain}, {logoWhite, Expect::paper}, {logoRed, Expect::tinted}, {blank, Expect::paper}}, 1},
        {"placed photograph, photos not kept", photoAndLogo, PageTheme::dusk, false,
         {{photoMiddle, Expect::tinted}, {logoWhite, Expect::paper}}},
        {"placed photograph in grey", photoAndLogo, PageTheme::grey, true, {{photoMiddle, Expect::tinted}}},
        {"image over a kept photograph", overlap, PageTheme::dark, true,
         {{photoOnly, Expect::plain}, {logoOverPhoto, Expect::paper}, {logoBesidePhoto, Expect::paper}}, 1},
        {"zero-size media box", zeroMediaBox, PageTheme::dark, true, {{photoMiddle, Expect::tinted}, {blank, Expect::paper}}},
        {"normal", photoAndLogo, PageTheme::normal, true, {{photoMiddle, Expect::plain}, {blank, Expect::plain}}},
        {"auto", darkVector, PageTheme::auto_, true, {{blank, Expect::plain}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const DrawingChoice choice(c.theme, c.keepsPhotos);
        // New for each case, so the first round starts without a study of the page.
        const ThemedPages pages;
        const PdfPage page = document.page(c.page);
        const QImage plain = page.render(rendering(scale));
        // Twice: the second draw reuses the page's study.
        for (int round = 0; round < 2; ++round) {
            const Counters before;
            const QImage drawn = pages.draw(page, wholePage(page), scale);
            // Stops here on a mismatch, because the probes below use the same pixel position in
            // both images.
            ASSERT_EQ(drawn.size(), plain.size());
            for (const Probe &p : c.probes) {
                const QColor was = probe(plain, page, p.at, scale), got = probe(drawn, page, p.at, scale);
                // Tinted is worked out from the plain pixel, so the table needs no colours of its
                // own.
                const QColor want = p.expect == Expect::plain ? was
                    : p.expect == Expect::tinted              ? tinted(c.theme, was)
                                                              : c.theme.paper();
                EXPECT_TRUE(near(got, want)) << "at " << p.at.x() << ", " << p.at.y() << ": " << got.name().toStdString()
                                             << " instead of " << want.name().toStdString();
            }
            // Where each probe expects plain, the whole image must match, not just the probed
            // points. The conversion gives both the same pixel format.
            if (std::all_of(c.probes.begin(), c.probes.end(), [](const Probe &p) { return p.expect == Expect::plain; })) {
                EXPECT_EQ(drawn.convertToFormat(QImage::Format_RGB32), plain);
            }
            // Checked in both rounds, so a reused study must lead to the same kind of draw. In the
            // normal and auto rows both counts stay 0, although the pixels are plain.
            EXPECT_EQ(before.since().photo, c.photoDraws);
            EXPECT_EQ(before.since().plain, c.plainDraws);
        }
    }
}

TEST(ThemedPages, DarkPaperIsTheThemesPaper)
{
    const DrawingChoice choice(PageTheme::dark);
    const PdfPage page = openFixture("themes.pdf").page(photoAndLogo);
    const QImage drawn = ThemedPages().draw(page, wholePage(page), scale);
    // Fixed numbers, since the other tests take their paper colour from the theme itself: 0.11 x
    // 255 = 28.05 gives 28 and 0.12 x 255 = 30.6 gives 31.
    EXPECT_EQ(probe(drawn, page, blank, scale).rgb(), qRgb(28, 28, 31)); // 0.11, 0.11, 0.12
}

TEST(ThemedPages, NormalIsTheRenderItself)
{
    const PdfPage page = openFixture("themes.pdf").page(photoAndLogo);
    const QRectF region(100, 200, 300, 250);
    const DrawingChoice choice(PageTheme::normal);
    EXPECT_EQ(ThemedPages().draw(page, region, 1.5), page.render(rendering(1.5, region)));
}

TEST(ThemedPages, PhotographSplitAcrossRegionsStaysPlainInBoth)
{
    const DrawingChoice choice(PageTheme::dark);
    const PdfDocument document = openFixture("themes.pdf");
    const PdfPage page = document.page(photoAndLogo);
    const ThemedPages pages;
    // The photograph spans y 380 to 560 up the page: displayDown 232 to 412. Cut it at 300.
    const QRectF top(0, 0, 612, 300), bottom(0, 300, 612, 492);
    // At scale 1 a pixel is one page unit, so a probe's row is its distance down the page less the
    // region's top.
    const QImage upper = pages.draw(page, top, 1), lower = pages.draw(page, bottom, 1);
    const QImage plainUpper = page.render(rendering(1, top)), plainLower = page.render(rendering(1, bottom));
    for (QPointF p : {QPointF(100, 540), QPointF(280, 400)}) // above and below the cut
        EXPECT_EQ(probe(upper, page, p, 1, top), probe(plainUpper, page, p, 1, top));
    // Down the page these are 402 and 312, rows 102 and 12 of the lower image.
    for (QPointF p : {QPointF(100, 390), QPointF(280, 480)})
        EXPECT_EQ(probe(lower, page, p, 1, bottom), probe(plainLower, page, p, 1, bottom));
    // Blank page at 92 from the top: the paper colour here shows that the region was themed and
    // not left plain as a whole.
    EXPECT_TRUE(near(probe(upper, page, QPointF(500, 700), 1, top), PageTheme(PageTheme::dark).paper()));
}

TEST(ThemedPages, FirstDrawHookFiresOnce)
{
    const DrawingChoice choice(PageTheme::sepia);
    const PdfPage page = openFixture("themes.pdf").page(transparent);
    QList<double> calls;
    // The lambda refers to the local list, so it must not be called once the test has returned.
    PageDrawing::onFirstDraw([&](double seconds) { calls << seconds; });
    const ThemedPages pages;
    const PageDrawing::Stats before = PageDrawing::drawStats(false);
    pages.draw(page, wholePage(page), 0.25);
    pages.draw(page, wholePage(page), 0.25);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_GT(calls[0], 0);
    // Passing true returns the totals and then clears them, which the last check confirms with a
    // count of 0.
    const PageDrawing::Stats after = PageDrawing::drawStats(true);
    EXPECT_EQ(after.count - before.count, 2);
    // The total covers both draws, so it cannot be less than the first one alone.
    EXPECT_GE(after.seconds - before.seconds, calls[0]);
    EXPECT_EQ(PageDrawing::drawStats(false).count, 0);
}

TEST(ThemedPages, ManyDrawsInOneTurnAnnounceOnce)
{
    const PdfPage page = openFixture("themes.pdf").page(transparent);
    // Without this, a notification still queued by an earlier test would be counted here.
    QCoreApplication::processEvents(); // posts of earlier draws
    int posts = 0;
    QObject receiver;
    // The connection ends with `receiver`, which is destroyed before the counter the lambda refers
    // to.
    QObject::connect(PageDrawing::notifier(), &PagesDrawingNotifier::pagesDrawing, &receiver, [&] { ++posts; });
    EXPECT_EQ(PageDrawing::notifier()->objectName(), u"tavix.pagesDrawing");
    const ThemedPages pages;
    {
        const DrawingChoice choice(PageTheme::normal);
        pages.draw(page, wholePage(page), 0.25);
        QCoreApplication::processEvents();
        // Drawing in the normal theme announces nothing, even after the events are processed.
        EXPECT_EQ(posts, 0);
    }
    const DrawingChoice choice(PageTheme::dark);
    for (int i = 0; i < 5; ++i)
        pages.draw(page, wholePage(page), 0.25);
    // The signal is queued and not sent from inside draw, so five draws have not been announced
    // yet.
    EXPECT_EQ(posts, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(posts, 1);
    pages.draw(page, wholePage(page), 0.25);
    QCoreApplication::processEvents();
    // Once the queued signal is delivered, the next draw queues a new one.
    EXPECT_EQ(posts, 2);
}

// The page view with the hook: the tiles on screen are themed, and normal draws what a view
// without the hook draws.
QImage shownPage(PdfView &view)
{
    // With no frame or scroll bars the viewport has the same size in both views, so their images
    // can be compared pixel by pixel.
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(700, 900);
    view.show();
    QCoreApplication::processEvents();
    view.setScaleFactor(1);
    view.goToPage(photoAndLogo);
    // Repaints until no tile is pending; an earlier grab could catch a page only partly drawn.
    EXPECT_TRUE(waitFor([&] {
        view.viewport()->repaint();
        return view.pendingTiles() == 0;
    }));
    const QImage shown = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Cuts away what surrounds the page, so that pixel (0, 0) is the page's top left corner, as
    // probe expects.
    return shown.copy(view.pageRect(photoAndLogo).toRect().intersected(view.viewport()->rect()));
}

TEST(ThemedPages, PageViewHook)
{
    const PdfDocument document = openFixture("themes.pdf");
    PdfView plainView;
    plainView.setDocument(document);
    const QImage plain = shownPage(plainView);

    PdfView view;
    view.setDocument(document);
    // The ThemedPages object is a temporary, so the hook has to work without it.
    view.setDrawHook(ThemedPages().hook());
    EXPECT_EQ(shownPage(view), plain);

    const DrawingChoice choice(PageTheme::dark);
    // The theme is set outside the view, so the view must be told to draw again the tiles it made
    // in normal.
    view.redrawPages();
    const QImage dark = shownPage(view);
    const PdfPage page = document.page(photoAndLogo);
    // The view shows the page from its top: probe points in the part on screen.
    EXPECT_EQ(probe(dark, page, QPointF(500, 700), 1).rgb(), qRgb(28, 28, 31));
    EXPECT_EQ(probe(dark, page, photoMiddle, 1), probe(plain, page, photoMiddle, 1));
}

} // namespace
