/*
 * Checks how a press and the moves after it become a note, an ink stroke, a shape or nothing.
 * ToolGesture::make takes the kind, the press and a box, and gives no gesture for an unsuitable
 * kind or an empty box, so its answer is tested before use. Each move then updates the recorded
 * points, clamped to the box, and the result and the preview follow from those points. Most cases
 * are rows of one table, run through the same loop.
 */
#include <TavixAnnotate/ToolGesture.h>

#include <gtest/gtest.h>

namespace {

// The box for nearly all cases. Points outside it end up on its border, so 0, 200 and 300 in an
// expected value are often its edges.
const QRectF page(0, 0, 200, 300);

using Result = ToolGesture::Result;
using Note = ToolGesture::Note;
using Ink = ToolGesture::Ink;
using Shape = ToolGesture::Shape;
using None = ToolGesture::None;

// One gesture from press to last move, with what it would make and the points it must have kept by
// then.
struct DragCase {
    const char *name;
    AnnotationKind kind;
    QPointF press;
    QList<QPointF> moves;
    Result result;
    QList<QPointF> points; // recorded after the moves
};

// Shapes are measured straight from start to end: (10, 10) to (11.5, 12) is 2.5, below the limit
// of 3, although the path went as far as (100, 100). Ink is measured along its path: 1.5 + 1.5 = 3
// is enough, 1.5 + 1.25 = 2.75 is not, and a stroke of 2 + 2 = 4 counts even though it ends where
// it began. The coordinates are multiples of 1/8, which a double holds exactly, so rounding cannot
// push a case over a limit.
const DragCase drags[] = {
    // A click without a drag.
    {"note click", AnnotationKind::note, {50, 60}, {}, Note{{50, 60}}, {{50, 60}}},
    {"ink click", AnnotationKind::ink, {50, 60}, {}, None{}, {{50, 60}}},
    {"rectangle click", AnnotationKind::rectangle, {50, 60}, {}, None{}, {{50, 60}}},
    {"oval click", AnnotationKind::oval, {50, 60}, {}, None{}, {{50, 60}}},
    {"line click", AnnotationKind::line, {50, 60}, {}, None{}, {{50, 60}}},
    {"arrow click", AnnotationKind::arrow, {50, 60}, {}, None{}, {{50, 60}}},
    // A note stays where it was pressed.
    {"note drag", AnnotationKind::note, {50, 60}, {{90, 90}}, Note{{50, 60}}, {{50, 60}}},
    // Shapes keep the start and the current end, however long the path between.
    {"rectangle", AnnotationKind::rectangle, {10, 10}, {{40, 40}, {30, 50}}, Shape{AnnotationKind::rectangle, {10, 10}, {30, 50}},
     {{10, 10}, {30, 50}}},
    {"oval", AnnotationKind::oval, {10, 10}, {{20, 30}}, Shape{AnnotationKind::oval, {10, 10}, {20, 30}}, {{10, 10}, {20, 30}}},
    {"arrow backwards", AnnotationKind::arrow, {30, 40}, {{10, 10}}, Shape{AnnotationKind::arrow, {30, 40}, {10, 10}},
     {{30, 40}, {10, 10}}},
    {"line of exactly 3 pt", AnnotationKind::line, {10, 10}, {{13, 10}}, Shape{AnnotationKind::line, {10, 10}, {13, 10}},
     {{10, 10}, {13, 10}}},
    {"rectangle ending 2.5 pt from its start", AnnotationKind::rectangle, {10, 10}, {{100, 100}, {11.5, 12}}, None{},
     {{10, 10}, {11.5, 12}}},
    // Ink: steps below 0.5 pt are dropped, 0.5 pt is kept.
    {"ink steps of exactly 0.5 pt", AnnotationKind::ink, {10, 10}, {{10.5, 10}, {11, 10}, {11, 10.5}},
     None{}, {{10, 10}, {10.5, 10}, {11, 10}, {11, 10.5}}},
    {"ink below 0.5 pt each", AnnotationKind::ink, {10, 10}, {{10.25, 10}, {10.25, 10.25}, {10, 10.25}, {10.375, 10}}, None{},
     {{10, 10}}},
    {"ink of exactly 3 pt", AnnotationKind::ink, {10, 10}, {{11.5, 10}, {11.5, 11.5}}, Ink{{{10, 10}, {11.5, 10}, {11.5, 11.5}}},
     {{10, 10}, {11.5, 10}, {11.5, 11.5}}},
    {"ink just short of 3 pt", AnnotationKind::ink, {10, 10}, {{11.5, 10}, {11.5, 11.25}}, None{},
     {{10, 10}, {11.5, 10}, {11.5, 11.25}}},
    {"ink that comes back to its start", AnnotationKind::ink, {10, 10}, {{12, 10}, {10, 10}},
     Ink{{{10, 10}, {12, 10}, {10, 10}}}, {{10, 10}, {12, 10}, {10, 10}}},
    // Outside the box: the press starts at the nearest point of it, a drag runs along its border.
    {"press and drag outside the box", AnnotationKind::rectangle, {-20, 350}, {{500, -40}},
     Shape{AnnotationKind::rectangle, {0, 300}, {200, 0}}, {{0, 300}, {200, 0}}},
    {"ink along the border", AnnotationKind::ink, {100, 290}, {{100, 400}, {150, 900}}, Ink{{{100, 290}, {100, 300}, {150, 300}}},
     {{100, 290}, {100, 300}, {150, 300}}},
};

} // namespace

TEST(ToolGesture, DragsMakeTheirResults)
{
    for (const DragCase &c : drags) {
        SCOPED_TRACE(c.name);
        std::optional<ToolGesture> g = ToolGesture::make(c.kind, c.press, page);
        // Stops here if no gesture was made, since the lines below dereference it.
        ASSERT_TRUE(g);
        EXPECT_EQ(g->kind(), c.kind);
        EXPECT_EQ(g->box(), page);
        for (QPointF p : c.moves)
            g->move(p);
        // Checked even where the result is None: a gesture too short to make anything still keeps
        // its points.
        EXPECT_EQ(g->points(), c.points);
        EXPECT_EQ(g->result(), c.result);
        // Only a note draws nothing while the button is held.
        EXPECT_EQ(g->preview(), c.kind == AnnotationKind::note ? QList<QPointF>{} : c.points);
    }
}

TEST(ToolGesture, NoGestureForMarkupKindsOrEmptyBoxes)
{
    for (AnnotationKind kind : {AnnotationKind::highlight, AnnotationKind::underline, AnnotationKind::strike})
        EXPECT_FALSE(ToolGesture::make(kind, {1, 1}, page)) << rawValue(kind).toStdString();
    // The last box has a negative width but no height, so turning it the right way round still
    // leaves it empty.
    for (const QRectF &box : {QRectF(), QRectF(0, 0, 0, 100), QRectF(0, 0, 100, 0), QRectF(5, 5, -10, 0)})
        EXPECT_FALSE(ToolGesture::make(AnnotationKind::ink, {1, 1}, box));
    // A box given the other way round is the same box.
    const std::optional<ToolGesture> flipped = ToolGesture::make(AnnotationKind::note, {300, -5}, QRectF(200, 300, -200, -300));
    ASSERT_TRUE(flipped);
    EXPECT_EQ(flipped->box(), page);
    EXPECT_EQ(flipped->result(), Result(Note{{200, 0}}));
}

TEST(ToolGesture, ClampKeepsEachAxisInsideTheRectangle)
{
    // A point inside, two corners that must stay, one point beyond each side, and one beyond two
    // sides at once: (-5, 999) becomes (0, 300).
    const struct {
        QPointF in, out;
    } cases[] = {
        {{50, 50}, {50, 50}},   {{0, 0}, {0, 0}},        {{200, 300}, {200, 300}}, {{-1, 50}, {0, 50}},
        {{201, 50}, {200, 50}}, {{50, -7}, {50, 0}},     {{50, 301}, {50, 300}},   {{-5, 999}, {0, 300}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ToolGesture::clamp(c.in, page), c.out) << c.in.x() << "," << c.in.y();
}

TEST(ToolGesture, GesturesCompareByKindBoxAndPoints)
{
    const ToolGesture a = *ToolGesture::make(AnnotationKind::ink, {1, 1}, page);
    EXPECT_EQ(a, *ToolGesture::make(AnnotationKind::ink, {1, 1}, page));
    EXPECT_NE(a, *ToolGesture::make(AnnotationKind::line, {1, 1}, page));
    // Same kind and same point, but a box one unit taller makes a different gesture.
    EXPECT_NE(a, *ToolGesture::make(AnnotationKind::ink, {1, 1}, QRectF(0, 0, 200, 301)));
    ToolGesture b = a;
    // Far enough from (1, 1) to be recorded. It also shows that b is a copy of its own, as a keeps
    // its single point.
    b.move({5, 5});
    EXPECT_NE(a, b);
    // Both shapes have the same ends, so only the kind can tell them apart.
    EXPECT_NE(Result(Shape{AnnotationKind::line, {0, 0}, {5, 5}}), Result(Shape{AnnotationKind::arrow, {0, 0}, {5, 5}}));
}
