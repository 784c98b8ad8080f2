// Redaction marks in the annotating view: drawn where the pages are, gripped, dragged, reported.

#include "AnnotatingViewSupport.h"

#include <Tavix/Annotate/PreviewOverlay.h>

#include <QAction>
#include <QMenu>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Mark = AnnotatingPDFView::RedactMark;
using Marks = AnnotatingPDFView::RedactMarks;

// Five pages of 200 × 200 points in a 400 × 300 viewport at scale 1: pages 1 and 2 show at first.
struct Marking {
    TestView view;
    QList<std::pair<int, QRectF>> areas;
    QList<std::pair<int, int>> removals;
    Marking()
    {
        showView(view, PdfDocument::fromBytes(textPdf(5)));
        view.onAreaMarked = [this](int page, const QRectF &rect) { areas.append({page, rect}); };
        view.onRemoveMark = [this](int page, int index) { removals.append({page, index}); };
        view.setMarkingArea(true);
    }
    QPointF at(int page, QPointF pt) const { return view.fromPage(pt, page); }
    void press(int page, QPointF pt) { view.mouseDown({at(page, pt), 1, {}}); }
    void move(int page, QPointF pt) { view.mouseDragged({at(page, pt), 1, {}}); }
    void release(int page, QPointF pt) { view.mouseUp({at(page, pt), 1, {}}); }
    QString hover(int page, QPointF pt)
    {
        view.mouseMoved({at(page, pt), 0, {}});
        return view.lastMarkCursor();
    }
};

QPainterPath pathOf(const QList<QRectF> &frames)
{
    QPainterPath path;
    for (const QRectF &frame : frames)
        path.addRect(frame);
    return path;
}

// The overlay shows exactly the marks of the visible pages where they are now.
void expectDrawnWhereFramesSay(const AnnotatingPDFView &view)
{
    ASSERT_NE(view.markOverlay(), nullptr);
    EXPECT_EQ(view.markOverlay()->path(), pathOf(view.markFrames()));
}

bool near(const QRectF &a, const QRectF &b)
{
    return std::abs(a.left() - b.left()) < 0.01 && std::abs(a.top() - b.top()) < 0.01 && std::abs(a.width() - b.width()) < 0.01
        && std::abs(a.height() - b.height()) < 0.01;
}

} // namespace

TEST(AreaMarks, FollowTheVisiblePagesThroughScrollsZoomsAndLayouts)
{
    Marking m;
    const QRectF rect(40, 60, 80, 50);
    m.view.setRedactMarks({{2, {Mark{rect, true}}}});
    // Page 3 is not in view: nothing drawn.
    EXPECT_TRUE(m.view.markFrames().isEmpty());
    EXPECT_TRUE(m.view.markOverlay()->isEmpty());

    m.view.goToPage(2);
    ASSERT_EQ(m.view.markFrames(), QList<QRectF>{m.view.fromPage(rect, 2)});
    expectDrawnWhereFramesSay(m.view);
    // Grey where the mark is (black at 0.38 over white), white beside it.
    const QImage image = shown(m.view);
    const int inside = qGray(image.pixel(m.view.fromPage(rect.center(), 2).toPoint()));
    EXPECT_GT(inside, 130);
    EXPECT_LT(inside, 190);
    EXPECT_EQ(qGray(image.pixel(m.view.fromPage(QPointF(20, 185), 2).toPoint())), 255);

    m.view.goToPage(0);
    EXPECT_TRUE(m.view.markOverlay()->isEmpty());
    m.view.goToPage(2);
    EXPECT_FALSE(m.view.markOverlay()->isEmpty());
    expectDrawnWhereFramesSay(m.view);

    // Zoom, layout and size: the overlay keeps up with every one.
    m.view.setScaleFactor(1.7);
    m.view.goToPage(2);
    EXPECT_FALSE(m.view.markFrames().isEmpty());
    expectDrawnWhereFramesSay(m.view);
    m.view.setDisplayMode(PdfDisplayMode::twoUpContinuous);
    expectDrawnWhereFramesSay(m.view);
    m.view.setDisplayDirection(PdfDisplayDirection::horizontal);
    expectDrawnWhereFramesSay(m.view);
    m.view.resize(600, 500);
    EXPECT_FALSE(m.view.markFrames().isEmpty());
    expectDrawnWhereFramesSay(m.view);

    // Emptied, the overlay clears on the next redraw.
    m.view.setRedactMarks({});
    EXPECT_TRUE(m.view.markOverlay()->isEmpty());
}

TEST(AreaMarks, GripsAndCursorsOverAreaMarks)
{
    Marking m;
    // B, added last, overlaps A; C was made from text: removable but not draggable.
    const QRectF a(20, 20, 100, 60), b(60, 40, 100, 60), c(20, 150, 100, 20);
    m.view.setRedactMarks({{0, {Mark{a, true}, Mark{b, true}, Mark{c, false}}}});

    const std::optional<AnnotatingPDFView::GripAt> both = m.view.markGrip(m.at(0, {90, 70}));
    ASSERT_TRUE(both);
    EXPECT_EQ(both->index, 1);
    EXPECT_TRUE(both->grip.isMove());
    EXPECT_EQ(m.view.mark(m.at(0, {90, 70})), (AnnotatingPDFView::MarkAt{0, 1}));

    const struct {
        QPointF pt;
        QString name;
        Qt::CursorShape shape;
    } hovers[] = {
        {{61, 99}, QStringLiteral("topLeft"), Qt::SizeFDiagCursor},
        {{159, 99}, QStringLiteral("topRight"), Qt::SizeBDiagCursor},
        {{163, 70}, QStringLiteral("right"), Qt::SizeHorCursor}, // 3 points outside, within the slop
        {{110, 40.5}, QStringLiteral("bottom"), Qt::SizeVerCursor},
        {{110, 70}, QStringLiteral("move"), Qt::OpenHandCursor},
        {{70, 160}, QStringLiteral("crosshair"), Qt::CrossCursor}, // the text mark: no grip
        {{180, 180}, QStringLiteral("crosshair"), Qt::CrossCursor},
    };
    for (const auto &h : hovers) {
        EXPECT_EQ(m.hover(0, h.pt), h.name) << h.pt.x() << "," << h.pt.y();
        EXPECT_EQ(m.view.viewport()->cursor().shape(), h.shape) << h.name.toStdString();
    }
    // The slop is 5 viewport points: at twice the scale, 3 page points outside is too far.
    m.view.setScaleFactor(2);
    EXPECT_EQ(m.hover(0, {163, 70}), QStringLiteral("crosshair"));
    EXPECT_EQ(m.hover(0, {161, 70}), QStringLiteral("right"));
}

TEST(AreaMarks, RemoveMarkOnlyOverAMark)
{
    Marking m;
    m.view.setRedactMarks({{0, {Mark{{20, 20, 100, 60}, true}, Mark{{20, 150, 100, 20}, false}}}});
    EXPECT_FALSE(m.view.markGrip(m.at(0, {70, 160})));

    std::unique_ptr<QMenu> menu(m.view.menu(m.at(0, {70, 160})));
    ASSERT_EQ(menu->actions().size(), 2);
    QAction *remove = menu->actions().first();
    EXPECT_EQ(remove->text(), QStringLiteral("Remove Mark"));
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_TRUE(menu->actions().last()->isSeparator());
    remove->trigger();
    EXPECT_EQ(m.removals, (QList<std::pair<int, int>>{{0, 1}}));
    // The view reports; the document's command removes. The marks are as they were.
    EXPECT_EQ(m.view.redactMarks().value(0).size(), 2);

    // An item whose data is not two numbers does nothing.
    QAction stray(QStringLiteral("Remove Mark"));
    stray.setData(QVariantList{0});
    m.view.removeMarkItem(&stray);
    EXPECT_EQ(m.removals.size(), 1);

    std::unique_ptr<QMenu> none(m.view.menu(m.at(0, {170, 120})));
    EXPECT_TRUE(none->actions().isEmpty());
}

TEST(AreaMarks, ResizingStopsOnTheCropBoxAndMovingBackChangesNothing)
{
    Marking m;
    const QRectF rect(120, 120, 40, 40);
    m.view.setRedactMarks({{0, {Mark{rect, true}}}});
    // The top right corner dragged past the page's corner.
    m.press(0, {159, 159});
    m.move(0, {230, 190});
    m.move(0, {260, 260});
    EXPECT_EQ(m.view.redactMarks().value(0).first().rect, rect); // unchanged until the release
    m.release(0, {260, 260});
    const QRectF grown = m.view.redactMarks().value(0).first().rect;
    EXPECT_TRUE(near(grown, QRectF(120, 120, 80, 80))) << grown.right() << "," << grown.bottom();
    EXPECT_TRUE(m.view.redactMarks().value(0).first().area);
    expectDrawnWhereFramesSay(m.view);
    EXPECT_EQ(m.view.lastMarkCursor(), QStringLiteral("crosshair")); // released off the mark

    // A move that comes back to where it began.
    const Marks before = m.view.redactMarks();
    m.press(0, {150, 150});
    EXPECT_EQ(m.view.viewport()->cursor().shape(), Qt::ClosedHandCursor);
    m.move(0, {100, 90});
    m.move(0, {150, 150});
    m.release(0, {150, 150});
    EXPECT_EQ(m.view.redactMarks(), before);
    EXPECT_EQ(m.view.lastMarkCursor(), QStringLiteral("move"));
    // One that does not moves the mark, kept inside the crop box.
    m.press(0, {150, 150});
    m.move(0, {90, 60});
    m.release(0, {90, 60});
    EXPECT_TRUE(near(m.view.redactMarks().value(0).first().rect, QRectF(60, 30, 80, 80)));
    EXPECT_TRUE(m.areas.isEmpty());
}

TEST(AreaMarks, AreaDragsReportTheirPageAndRectangle)
{
    Marking m;
    m.view.goToPage(1);
    m.press(1, {30, 40});
    m.move(1, {60, 30});
    m.release(1, {80, 20});
    ASSERT_EQ(m.areas.size(), 1);
    EXPECT_EQ(m.areas[0].first, 1);
    EXPECT_TRUE(near(m.areas[0].second, QRectF(30, 20, 50, 20)));
    // The view sets no minimum: a click reports an empty rectangle.
    m.press(1, {30, 40});
    m.release(1, {30, 40});
    ASSERT_EQ(m.areas.size(), 2);
    EXPECT_TRUE(m.areas[1].second.isEmpty());
    // Nothing of it became a mark: that is the document's to decide.
    EXPECT_TRUE(m.view.redactMarks().isEmpty());
}

TEST(AreaMarks, LeavingMarkingModeMidDragReportsNothing)
{
    Marking m;
    const Marks marks{{0, {Mark{{120, 120, 40, 40}, true}}}};
    m.view.setRedactMarks(marks);
    m.press(0, {30, 40});
    m.move(0, {80, 90});
    m.view.setMarkingArea(false);
    m.release(0, {80, 90});
    m.view.setMarkingArea(true);
    m.press(0, {140, 140});
    m.move(0, {40, 40});
    m.view.setMarkingArea(false);
    m.release(0, {40, 40});
    EXPECT_TRUE(m.areas.isEmpty());
    EXPECT_EQ(m.view.redactMarks(), marks);
    EXPECT_TRUE(shown(m.view).pixelColor(m.at(0, {60, 90}).toPoint()) == QColor(Qt::white)); // no outline left
}

TEST(AreaMarks, ADragHeldPastTheEdgeScrolls)
{
    Marking m;
    ASSERT_EQ(m.view.verticalScrollBar()->value(), 0);
    m.press(0, {30, 150});
    m.view.mouseDragged({QPointF(200, 340), 1, {}}); // 40 below the viewport
    EXPECT_EQ(m.view.verticalScrollBar()->value(), 40);
    m.view.mouseDragged({QPointF(200, 340), 1, {}});
    EXPECT_EQ(m.view.verticalScrollBar()->value(), 80);
    m.view.mouseUp({QPointF(200, 290), 1, {}});
    ASSERT_EQ(m.areas.size(), 1);
    // The rectangle is on the drag's page, reaching below its foot: 290 + 80 scrolled lies 362
    // below the page's top edge at 8.
    EXPECT_EQ(m.areas[0].first, 0);
    EXPECT_NEAR(m.areas[0].second.top(), 200 - (290 + 80 - 8), 0.01);
}
