/*
 * Checks how a list of page sizes and a set of options become page rectangles, spreads and a total
 * size. Small layouts worked out by hand are compared with exact numbers; the searches by area and
 * by point are then compared with a plain walk over the page rectangles. That walk takes pageRect
 * as given, so the exact tests are what pin the rectangles themselves. Pages count from 0, and a
 * page that the mode does not place has an empty rectangle.
 */
#include <PdfView/PdfViewLayout.h>

#include <gtest/gtest.h>

#include <random>

namespace {

QList<QSizeF> sizes(int count, QSizeF size = QSizeF(200, 300))
{
    return QList<QSizeF>(count, size);
}

PdfLayoutOptions options(PdfDisplayMode mode, bool book = false,
                         PdfDisplayDirection direction = PdfDisplayDirection::vertical)
{
    PdfLayoutOptions o;
    o.mode = mode;
    o.displaysAsBook = book;
    o.direction = direction;
    // The expected numbers in the tests rest on this gap, which also runs round the outside: three
    // pages of 300 in a column need 4 * 10 + 3 * 300 = 940.
    o.gap = 10;
    return o;
}

} // namespace

TEST(PdfViewLayout, PlacesPagesForEveryMode)
{
    struct Case {
        const char *name;
        PdfLayoutOptions options;
        int count;
        // Matters in the modes that place a single spread. It may name either page of it: 3 in
        // two-up mode brings up pages 2 and 3.
        int shown;
        QList<QRectF> rects; // empty: not laid out
        QSizeF size;
    };
    using M = PdfDisplayMode;
    // A default rectangle is empty, which the loop below reads as a page the layout must not
    // contain.
    const QRectF none;
    const Case cases[] = {
        {"continuous", options(M::singlePageContinuous), 3, 0,
         {QRectF(10, 10, 200, 300), QRectF(10, 320, 200, 300), QRectF(10, 630, 200, 300)}, QSizeF(220, 940)},
        {"horizontal", options(M::singlePageContinuous, false, PdfDisplayDirection::horizontal), 3, 0,
         {QRectF(10, 10, 200, 300), QRectF(220, 10, 200, 300), QRectF(430, 10, 200, 300)}, QSizeF(640, 320)},
        {"two up, continuous, odd last page on the left", options(M::twoUpContinuous), 3, 0,
         {QRectF(10, 10, 200, 300), QRectF(220, 10, 200, 300), QRectF(10, 320, 200, 300)}, QSizeF(430, 630)},
        {"book: the cover alone on the right", options(M::twoUpContinuous, true), 4, 0,
         {QRectF(220, 10, 200, 300), QRectF(10, 320, 200, 300), QRectF(220, 320, 200, 300), QRectF(10, 630, 200, 300)},
         QSizeF(430, 940)},
        {"single page shows one page", options(M::singlePage), 3, 1, {none, QRectF(10, 10, 200, 300), none},
         QSizeF(220, 320)},
        {"two up shows one spread", options(M::twoUp), 4, 3, {none, none, QRectF(10, 10, 200, 300), QRectF(220, 10, 200, 300)},
         QSizeF(430, 320)},
        {"book, single spread of the cover", options(M::twoUp, true), 4, 0, {QRectF(220, 10, 200, 300), none, none, none},
         QSizeF(430, 320)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PdfViewLayout layout(sizes(c.count), c.options, c.shown);
        for (int i = 0; i < c.count; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(layout.pageRect(i), c.rects[i]);
            EXPECT_EQ(layout.contains(i), !c.rects[i].isEmpty());
        }
        EXPECT_EQ(layout.size(), c.size);
    }
}

TEST(PdfViewLayout, SpreadsAndMixedSizes)
{
    // A landscape page between portrait ones: narrower pages are centred across, and in a spread
    // pages of different heights are centred on each other.
    const QList<QSizeF> mixed = {QSizeF(200, 300), QSizeF(400, 200), QSizeF(200, 300)};
    const PdfViewLayout column(mixed, options(PdfDisplayMode::singlePageContinuous));
    EXPECT_EQ(column.size(), QSizeF(420, 840));
    // The widest page sets the column's width, so a page 200 wide starts at 10 + (400 - 200) / 2 =
    // 110.
    EXPECT_EQ(column.pageRect(0), QRectF(110, 10, 200, 300));
    EXPECT_EQ(column.pageRect(1), QRectF(10, 320, 400, 200));
    // Width and height are maxima taken separately, here from different pages: 400 + 20 from the
    // landscape page, 300 + 20 from a portrait one.
    EXPECT_EQ(column.largestSpread(), QSizeF(420, 320));

    const PdfViewLayout pairs(mixed, options(PdfDisplayMode::twoUpContinuous));
    EXPECT_EQ(pairs.spreadCount(), 2);
    // Without the outer parentheses the macro would split its arguments at the comma inside the
    // braces.
    EXPECT_EQ(pairs.spread(0), (QList<int>{0, 1}));
    EXPECT_EQ(pairs.spread(1), (QList<int>{2}));
    EXPECT_EQ(pairs.pageRect(0), QRectF(10, 10, 200, 300));
    // Across, the page follows its neighbour and a gap, 10 + 200 + 10; down, it is centred in the
    // spread's height, 10 + (300 - 200) / 2.
    EXPECT_EQ(pairs.pageRect(1), QRectF(220, 60, 400, 200));
    EXPECT_EQ(pairs.spreadOf(2), 1);
    const PdfViewLayout book(mixed, options(PdfDisplayMode::twoUp, true));
    // Every spread is counted, even in a mode that places just one at a time.
    EXPECT_EQ(book.spreadCount(), 2);
    EXPECT_EQ(book.spread(0), (QList<int>{0}));
    EXPECT_EQ(book.spread(1), (QList<int>{1, 2}));
}

TEST(PdfViewLayout, EmptyDocument)
{
    // The page to show, 5, lies past the end of the empty list and must not upset any answer.
    const PdfViewLayout layout({}, options(PdfDisplayMode::singlePage), 5);
    EXPECT_EQ(layout.spreadCount(), 0);
    EXPECT_FALSE(layout.contains(0));
    // Just the outer gap is left, 10 on each side.
    EXPECT_EQ(layout.size(), QSizeF(20, 20));
    EXPECT_TRUE(layout.pagesIn(QRectF(0, 0, 100, 100)).isEmpty());
    EXPECT_EQ(layout.pageNearest(QPointF(5, 5)), -1);
}

// What the view asks on every scroll and paint, answered against a walk of every page.
TEST(PdfViewLayout, FindsThePagesOfAnAreaAndTheNearestPage)
{
    // Portrait, landscape and narrow pages, so that spreads differ in both directions.
    QList<QSizeF> mixed;
    // The first condition wins where both hold: page 31 is landscape, not narrow. With 41 pages
    // two-up ends in a page on its own, while a book has its cover and 20 full pairs.
    for (int i = 0; i < 41; ++i)
        mixed.append(i % 7 == 3 ? QSizeF(400, 150) : i % 5 == 1 ? QSizeF(60, 300) : QSizeF(200, 300));
    using M = PdfDisplayMode;
    const auto horizontal = PdfDisplayDirection::horizontal;
    const struct {
        const char *name;
        PdfLayoutOptions options;
        int shown;
    } cases[] = {
        {"continuous", options(M::singlePageContinuous), 0},
        {"continuous, horizontal", options(M::singlePageContinuous, false, horizontal), 0},
        {"two up, continuous", options(M::twoUpContinuous), 0},
        {"book, continuous, horizontal", options(M::twoUpContinuous, true, horizontal), 0},
        {"single page", options(M::singlePage), 17},
        {"two up", options(M::twoUp, true), 20},
    };
    // A fixed seed repeats the same points on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const PdfViewLayout layout(mixed, c.options, c.shown);
        // Points reach 50 beyond the layout on each side, so that some lie outside it and the
        // nearest page has to be found from there.
        std::uniform_real_distribution<double> x(-50, layout.size().width() + 50), y(-50, layout.size().height() + 50),
            side(0, 700);
        for (int round = 0; round < 300; ++round) {
            const QPointF point(x(random), y(random));
            const QRectF area(point, QSizeF(side(random), side(random)));
            QList<int> meeting;
            int holding = -1, nearest = -1;
            double nearestDistance = 0;
            for (int p = 0; p < mixed.size(); ++p) {
                const QRectF r = layout.pageRect(p);
                // Pages the mode does not place must not compete; their empty rectangles would
                // otherwise count as candidates for the nearest page.
                if (r.isEmpty())
                    continue;
                if (r.intersects(area))
                    meeting.append(p);
                if (holding < 0 && r.contains(point))
                    holding = p;
                // Distance to the rectangle along one axis, 0 between its edges: for a page from
                // 10 to 210, a point at 250 gives max(-240, 0, 40) = 40.
                const double dx = std::max({r.left() - point.x(), 0.0, point.x() - r.right()});
                const double dy = std::max({r.top() - point.y(), 0.0, point.y() - r.bottom()});
                // Squared distances order the same way as real ones. On a tie the lower page
                // stays, and pageNearest has to settle ties likewise.
                if (nearest < 0 || dx * dx + dy * dy < nearestDistance) {
                    nearest = p;
                    nearestDistance = dx * dx + dy * dy;
                }
            }
            // The walk collects pages in ascending order, and the lists are compared in order, so
            // pagesIn must answer ascending too.
            EXPECT_EQ(layout.pagesIn(area), meeting) << area.x() << "," << area.y();
            EXPECT_EQ(layout.pageNearest(point), holding >= 0 ? holding : nearest) << point.x() << "," << point.y();
        }
    }
}
