/*
 * Checks how a point near a rectangle is turned into a grip, and how that grip changes the
 * rectangle when dragged. MarkGrip::at() picks the edges from point, rectangle and slop; apply()
 * then moves those edges, or the whole rectangle when no edge is set, and holds the result within
 * the bounds. Coordinates have y growing upwards, so the bottom edge is the one with the smaller
 * y. Table rows give the four flags in the order left, right, bottom, top.
 */
#include <TavixAnnotate/MarkGrip.h>

#include <gtest/gtest.h>

namespace {

constexpr bool T = true, F = false;
// No edge flag set, which is what makes a grip move the whole rectangle.
const MarkGrip move{};

// Printed as its cursor name, or "none".
std::string name(const std::optional<MarkGrip> &grip) { return grip ? grip->cursorName().toStdString() : "none"; }

} // namespace

TEST(MarkGrip, TheGripUnderAPoint)
{
    const QRectF r(100, 100, 100, 50); // x 100…200, y 100…150
    // With slop 5 the outline of r reaches from 95 to 205 in x and from 95 to 155 in y. In the 6 ×
    // 6 rows only the bands inside the rectangle shrink; outside, the full slop still counts, so
    // (-4, 10) grips a corner.
    const struct {
        QPointF point;
        QRectF rect;
        double slop;
        const char *grip;
    } cases[] = {
        {{96, 125}, r, 5, "left"},       // 4 pt to the left
        {{94, 125}, r, 5, "none"},       // 6 pt to the left
        {{96, 103}, r, 5, "bottomLeft"}, // near the bottom too
        {{96, 147}, r, 5, "topLeft"},
        {{150, 125}, r, 5, "move"},
        {{204, 125}, r, 5, "right"},
        {{150, 152}, r, 5, "top"},
        {{150, 98}, r, 5, "bottom"},
        {{203, 153}, r, 5, "topRight"},
        {{203, 97}, r, 5, "bottomRight"},
        // The grown outline's minimum edges are inside, its maximum edges outside.
        {{95, 125}, r, 5, "left"},
        {{205, 125}, r, 5, "none"},
        {{150, 95}, r, 5, "bottom"},
        {{150, 155}, r, 5, "none"},
        // A rectangle given the other way round grips the same.
        {{96, 125}, QRectF(200, 150, -100, -50), 5, "left"},
        // 6 × 6 with slop 5: bands of 2 pt, the inner 2 × 2 square moves.
        {{3, 3}, QRectF(0, 0, 6, 6), 5, "move"},
        {{2, 2}, QRectF(0, 0, 6, 6), 5, "move"},
        {{1.99, 3}, QRectF(0, 0, 6, 6), 5, "left"},
        {{4.01, 3}, QRectF(0, 0, 6, 6), 5, "right"},
        {{3, 4.01}, QRectF(0, 0, 6, 6), 5, "top"},
        {{1, 1}, QRectF(0, 0, 6, 6), 5, "bottomLeft"},
        {{-4, 10}, QRectF(0, 0, 6, 6), 5, "topLeft"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(name(MarkGrip::at(c.point, c.rect, c.slop)), c.grip) << c.point.x() << "," << c.point.y();
}

TEST(MarkGrip, LeftAndRightOrBottomAndTopNeverTogether)
{
    // Both sides are shorter than two slops, so unshrunk 5 pt bands from opposite edges would
    // overlap. The walk starts and ends 1 pt beyond the grown outline, and its steps of 0.25 are
    // exact in binary.
    const QRectF r(0, 0, 9, 4);
    for (double x = -6; x <= 15; x += 0.25)
        for (double y = -6; y <= 10; y += 0.25)
            if (const std::optional<MarkGrip> g = MarkGrip::at({x, y}, r, 5)) {
                EXPECT_FALSE(g->left && g->right) << x << "," << y;
                EXPECT_FALSE(g->bottom && g->top) << x << "," << y;
                // The ring outside the rectangle always grips an edge.
                EXPECT_TRUE(r.contains(x, y) || !g->isMove()) << x << "," << y;
            }
}

TEST(MarkGrip, DragsMoveAndResizeWithinTheBounds)
{
    const QRectF bounds(0, 0, 600, 800);
    const QRectF r(100, 100, 100, 50);
    // An edge stops at the bounds or 3 pt from the opposite edge: the left edge dragged by 200
    // would reach 300 but stops at 200 - 3 = 197. A move keeps the size and stops at the bounds,
    // so the largest x is 600 - 100 = 500. A rectangle larger than the bounds ends at their
    // minimum corner, size unchanged. In the narrow rectangle the dragged edge gives way even
    // without a drag: 11 - 3 = 8.
    const struct {
        const char *name;
        MarkGrip grip;
        QPointF by;
        QRectF rect, bounds, out;
    } cases[] = {
        {"left edge 200 pt right", {T, F, F, F}, {200, 0}, r, bounds, QRectF(197, 100, 3, 50)},
        {"left edge left", {T, F, F, F}, {-30, 7}, r, bounds, QRectF(70, 100, 130, 50)},
        {"left edge past the bounds", {T, F, F, F}, {-500, 0}, r, bounds, QRectF(0, 100, 200, 50)},
        {"top edge far above", {F, F, F, T}, {0, 5000}, r, bounds, QRectF(100, 100, 100, 700)},
        {"top edge below the bottom", {F, F, F, T}, {0, -100}, r, bounds, QRectF(100, 100, 100, 3)},
        {"right edge", {F, T, F, F}, {25, 0}, r, bounds, QRectF(100, 100, 125, 50)},
        {"bottom edge", {F, F, T, F}, {0, -40}, r, bounds, QRectF(100, 60, 100, 90)},
        {"bottom right corner", {F, T, T, F}, {10, 10}, r, bounds, QRectF(100, 110, 110, 40)},
        {"top left corner", {T, F, F, T}, {-10, 10}, r, bounds, QRectF(90, 100, 110, 60)},
        {"move", move, {10, -20}, r, bounds, QRectF(110, 80, 100, 50)},
        {"move past the maximum", move, {1000, 1000}, r, bounds, QRectF(500, 750, 100, 50)},
        {"move past the minimum", move, {-1000, -1000}, r, bounds, QRectF(0, 0, 100, 50)},
        {"larger than the bounds", move, {30, 30}, QRectF(-10, -10, 700, 900), bounds, QRectF(0, 0, 700, 900)},
        // Both given the other way round.
        {"standardised", move, {10, -20}, QRectF(200, 150, -100, -50), QRectF(600, 800, -600, -800), QRectF(110, 80, 100, 50)},
        // Where the bounds and the minimum size disagree, the minimum size wins.
        {"right edge in narrow bounds", {F, T, F, F}, {-50, 0}, QRectF(0, 0, 10, 10), QRectF(0, 0, 2, 2), QRectF(0, 0, 3, 10)},
        {"narrow rectangle, left edge, no drag", {T, F, F, F}, {0, 0}, QRectF(10, 10, 1, 20), bounds, QRectF(8, 10, 3, 20)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.grip.apply(c.by, c.rect, c.bounds), c.out) << c.name;
}

TEST(MarkGrip, NoDragLeavesAFittingRectangleAsItWas)
{
    // The width of 3 is exactly the smallest allowed, so a limit that is off by a little would
    // show. All sixteen flag combinations are tried, including left with right, which at() does
    // not produce.
    const QRectF bounds(0, 0, 600, 800), r(100, 100, 3, 50);
    for (bool l : {F, T})
        for (bool rt : {F, T})
            for (bool b : {F, T})
                for (bool t : {F, T})
                    EXPECT_EQ((MarkGrip{l, rt, b, t}.apply({0, 0}, r, bounds)), r) << l << rt << b << t;
}

TEST(MarkGrip, CursorNames)
{
    // Corner names put the vertical side first, although the flags start with left and right.
    const struct {
        MarkGrip grip;
        const char *name;
    } cases[] = {
        {move, "move"},
        {{F, F, F, T}, "top"},
        {{F, F, T, F}, "bottom"},
        {{T, F, F, F}, "left"},
        {{F, T, F, F}, "right"},
        {{T, F, F, T}, "topLeft"},
        {{F, T, F, T}, "topRight"},
        {{T, F, T, F}, "bottomLeft"},
        {{F, T, T, F}, "bottomRight"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.grip.cursorName(), QLatin1String(c.name));
    // The resize rows above have this 3 worked into their expected rectangles.
    EXPECT_EQ(MarkGrip::smallest, 3);
    EXPECT_TRUE(move.isMove());
}
