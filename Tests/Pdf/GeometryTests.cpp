#include "PdfTestSupport.h"

#include <gtest/gtest.h>

namespace {

void expectRect(const QRectF &actual, const QRectF &expected)
{
    EXPECT_NEAR(actual.left(), expected.left(), 1e-6);
    EXPECT_NEAR(actual.top(), expected.top(), 1e-6);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-6);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-6);
}

constexpr PdfSpace allSpaces[] = {PdfSpace::user, PdfSpace::crop, PdfSpace::displayUp, PdfSpace::displayDown};

} // namespace

// The fixture: media box 612 × 792, crop box [36 18 576 774], /Rotate 90, a blue square filling
// [400 500 440 520] in user space.
TEST(PdfGeometry, RotatedPageBoxesInEverySpace)
{
    const PdfPage page = openFixture("rotated.pdf").page(0);
    const PdfPageGeometry &g = page.geometry();
    EXPECT_EQ(page.rotation(), 90);
    expectRect(page.mediaBox(), QRectF(0, 0, 612, 792));
    expectRect(page.cropBox(), QRectF(36, 18, 540, 756));
    EXPECT_EQ(g.displaySize(), QSizeF(756, 540));

    const QRectF square(400, 500, 40, 20);
    expectRect(g.mapRect(square, PdfSpace::user, PdfSpace::crop), QRectF(364, 254, 40, 20));
    expectRect(g.mapRect(square, PdfSpace::user, PdfSpace::displayUp), QRectF(482, 136, 20, 40));
    expectRect(g.mapRect(square, PdfSpace::user, PdfSpace::displayDown), QRectF(482, 364, 20, 40));
    // The crop box's corners: its top left (36, 774) is shown at the top right.
    EXPECT_EQ(g.map(QPointF(36, 774), PdfSpace::user, PdfSpace::displayDown), QPointF(756, 0));
    EXPECT_EQ(g.map(QPointF(36, 774), PdfSpace::user, PdfSpace::crop), QPointF(0, 0));
    expectRect(g.mapRect(page.cropBox(), PdfSpace::user, PdfSpace::displayDown), QRectF(0, 0, 756, 540));

    for (PdfSpace from : allSpaces)
        for (PdfSpace to : allSpaces) {
            const PdfMatrix round = g.transform(from, to) * g.transform(to, from);
            EXPECT_TRUE(qFuzzyIsNull(round.a - 1) && qFuzzyIsNull(round.b) && qFuzzyIsNull(round.e)
                        && qFuzzyIsNull(round.d - 1) && qFuzzyIsNull(round.c) && qFuzzyIsNull(round.f));
        }
}

TEST(PdfGeometry, EveryQuarterTurn)
{
    // A 100 × 200 crop box at (10, 20); the point 10 right of and 30 below its top left corner.
    const QPointF p(20, 190);
    struct Case {
        int rotate;
        int normalized;
        QSizeF shown;
        QPointF displayDown;
    } cases[] = {
        {0, 0, {100, 200}, {10, 30}},
        {90, 90, {200, 100}, {170, 10}},
        {180, 180, {100, 200}, {90, 170}},
        {270, 270, {200, 100}, {30, 90}},
        {-90, 270, {200, 100}, {30, 90}},
        {450, 90, {200, 100}, {170, 10}},
        {100, 90, {200, 100}, {170, 10}}, // not a quarter turn: the nearest one
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rotate);
        const PdfPageGeometry g(QRectF(0, 0, 300, 300), QRectF(10, 20, 100, 200), c.rotate);
        EXPECT_EQ(g.rotation(), c.normalized);
        EXPECT_EQ(g.displaySize(), c.shown);
        const QPointF down = g.map(p, PdfSpace::user, PdfSpace::displayDown);
        EXPECT_NEAR(down.x(), c.displayDown.x(), 1e-9);
        EXPECT_NEAR(down.y(), c.displayDown.y(), 1e-9);
        const QPointF up = g.map(p, PdfSpace::user, PdfSpace::displayUp);
        EXPECT_NEAR(up.y(), c.shown.height() - c.displayDown.y(), 1e-9);
        EXPECT_EQ(g.map(p, PdfSpace::user, PdfSpace::crop), QPointF(10, 30)); // the crop space never turns
    }
}

TEST(PdfGeometry, DrawingTransformFitsWithoutEnlarging)
{
    const PdfPageGeometry g = openFixture("rotated.pdf").page(0).geometry();
    const PdfMatrix exact = g.drawingTransform(QRectF(0, 0, 756, 540));
    EXPECT_EQ(exact, g.transform(PdfSpace::user, PdfSpace::displayUp));

    // A larger target: not enlarged, centred.
    const PdfMatrix larger = g.drawingTransform(QRectF(0, 0, 1512, 1080));
    EXPECT_EQ(larger.map(QPointF(36, 18)), exact.map(QPointF(36, 18)) + QPointF(378, 270));
    // A smaller one: scaled down to fit, aspect kept, centred.
    const PdfMatrix smaller = g.drawingTransform(QRectF(100, 0, 378, 540));
    const QRectF shown = smaller.mapRect(g.cropBox());
    EXPECT_NEAR(shown.width(), 378, 1e-6);
    EXPECT_NEAR(shown.height(), 270, 1e-6);
    EXPECT_NEAR(shown.center().x(), 289, 1e-6);
    EXPECT_NEAR(shown.center().y(), 270, 1e-6);
}

// What the engine draws and finds lies where the geometry says.
TEST(PdfGeometry, RotatedPageRenderingAndTextAgreeWithTheSpaces)
{
    const PdfPage page = openFixture("rotated.pdf").page(0);
    const QImage image = page.render(rendering(1));
    ASSERT_EQ(image.size(), QSize(756, 540));
    const QRectF square = page.geometry().mapRect(QRectF(400, 500, 40, 20), PdfSpace::user, PdfSpace::displayDown);
    EXPECT_EQ(image.pixel(square.center().toPoint()), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel((square.topLeft() + QPointF(-3, -3)).toPoint()), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel((square.bottomRight() + QPointF(3, 3)).toPoint()), qRgb(255, 255, 255));

    // The title runs up the page in user space and reads across once turned.
    const PdfPageText &text = page.text();
    ASSERT_TRUE(text.string().startsWith(QStringLiteral("Rotated landscape page")));
    const QRectF user = text.lines()[0].bounds;
    EXPECT_GT(user.height(), user.width());
    EXPECT_NEAR(user.top(), 100, 1.0); // starts at the text origin (100, 100)
    const QRectF shown = page.geometry().mapRect(user, PdfSpace::user, PdfSpace::displayDown);
    EXPECT_GT(shown.width(), shown.height());
    EXPECT_NEAR(shown.left(), 100 - 18, 1.0);
    // Characters advance left to right once shown.
    const QRectF r = page.geometry().mapRect(text.characterBounds(0), PdfSpace::user, PdfSpace::displayDown);
    const QRectF o = page.geometry().mapRect(text.characterBounds(1), PdfSpace::user, PdfSpace::displayDown);
    EXPECT_LT(r.left(), o.left());
}

TEST(PdfGeometry, ARotationSetInMemoryReachesNewHandles)
{
    PdfDocument doc = openFixture("article.pdf");
    const PdfPage before = doc.page(0);
    const QSizeF upright = before.geometry().displaySize();
    ASSERT_NE(upright.width(), upright.height());
    const QString text = before.text().string();
    const struct { int set, read; } cases[] = {{90, 90}, {-90, 270}, {450, 90}, {180, 180}, {0, 0}, {270, 270}};
    for (const auto &c : cases) {
        doc.page(0).setRotation(c.set);
        const PdfPage page = doc.page(0);
        EXPECT_EQ(page.rotation(), c.read) << c.set;
        const QSizeF shown = c.read % 180 ? upright.transposed() : upright;
        EXPECT_EQ(page.geometry().displaySize(), shown) << c.set;
        EXPECT_EQ(QSizeF(page.render(rendering(0.25)).size()), (shown * 0.25).toSize().toSizeF()) << c.set;
        EXPECT_EQ(page.text().string(), text);
    }
    EXPECT_EQ(doc.page(1).rotation(), 0);
    // The handle held from before keeps what it had.
    EXPECT_EQ(before.rotation(), 0);
}

TEST(PdfMatrix, ComposesInPdfOrderMapsAndInverts)
{
    // A * B applies A first, as a content stream's "cm" does.
    EXPECT_EQ((PdfMatrix::translation(10, 0) * PdfMatrix::scaling(2, 3)).map(QPointF(1, 1)), QPointF(22, 3));
    EXPECT_EQ((PdfMatrix::scaling(2, 3) * PdfMatrix::translation(10, 0)).map(QPointF(1, 1)), QPointF(12, 3));

    const PdfMatrix turned{0, 1, -1, 0, 5, 7}; // a quarter turn, then moved
    EXPECT_EQ(turned.map(QPointF(2, 1)), QPointF(4, 9));
    expectRect(turned.mapRect(QRectF(0, 0, 2, 1)), QRectF(4, 7, 1, 2));

    const PdfMatrix maps[] = {turned, {2, 0.5, -0.25, 3, -4, 9}, PdfMatrix::scaling(-2, 0.5), {}};
    for (const PdfMatrix &m : maps) {
        const QPointF back = (m * m.inverted()).map(QPointF(3, -8));
        EXPECT_NEAR(back.x(), 3, 1e-9);
        EXPECT_NEAR(back.y(), -8, 1e-9);
    }
    // A map that squashes the plane onto a line has no inverse.
    EXPECT_EQ((PdfMatrix{1, 2, 2, 4, 0, 0}).inverted(), PdfMatrix());
    EXPECT_EQ(PdfMatrix::scaling(0, 1).inverted(), PdfMatrix());
}
