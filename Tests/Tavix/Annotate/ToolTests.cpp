// The view's tools, keys and cursor, and the live outline of drawing drags.

#include "AnnotatingViewSupport.h"

#include <QAction>

#include <gtest/gtest.h>

namespace {

using Tool = std::optional<AnnotationKind>;

struct Shown {
    TestView view;
    QList<Tool> reported;
    explicit Shown(int pages = 2)
    {
        showView(view, PdfDocument::fromBytes(textPdf(pages)));
        view.onToolChange = [this](Tool tool) { reported.append(tool); };
    }
    Qt::CursorShape cursorAt(QPointF at)
    {
        view.mouseMoved({at, 0, {}});
        return view.viewport()->cursor().shape();
    }
};

} // namespace

TEST(AnnotatingView, EachToolChangeIsReportedOnce)
{
    Shown s;
    s.view.setTool(AnnotationKind::ink);
    s.view.setTool(AnnotationKind::ink); // the same tool again changes nothing
    s.view.setTool(AnnotationKind::oval);
    s.view.setTool(std::nullopt);
    s.view.setTool(std::nullopt);
    EXPECT_EQ(s.reported, (QList<Tool>{AnnotationKind::ink, AnnotationKind::oval, std::nullopt}));

    // Marking and a tool exclude each other; leaving marking mode reports no tool.
    s.reported.clear();
    s.view.setTool(AnnotationKind::rectangle);
    s.view.setMarkingArea(true);
    EXPECT_EQ(s.view.tool(), std::nullopt);
    s.view.setTool(AnnotationKind::highlight);
    EXPECT_FALSE(s.view.markingArea());
    s.view.setMarkingArea(false);
    EXPECT_EQ(s.reported, (QList<Tool>{AnnotationKind::rectangle, std::nullopt, AnnotationKind::highlight}));
}

TEST(AnnotatingView, EscapeLeavesMarkingThenTheTool)
{
    Shown s;
    const PdfViewKey escape{Qt::Key_Escape, QStringLiteral("\x1b"), {}};
    s.view.setTool(AnnotationKind::ink);
    s.reported.clear();
    EXPECT_TRUE(s.view.keyDown(escape));
    EXPECT_EQ(s.view.tool(), std::nullopt);
    EXPECT_EQ(s.reported, QList<Tool>{std::nullopt});

    s.view.setMarkingArea(true);
    EXPECT_TRUE(s.view.keyDown(escape));
    EXPECT_FALSE(s.view.markingArea());
    EXPECT_EQ(s.reported, QList<Tool>{std::nullopt});

    // With nothing to leave, Escape goes on to the page view, which has no use for it.
    EXPECT_FALSE(s.view.keyDown(escape));
    // Other keys go on too: Down scrolls.
    s.view.resize(400, 150);
    EXPECT_TRUE(s.view.keyDown({Qt::Key_Down, {}, {}}));
}

TEST(AnnotatingView, DeleteWithNothingSelectedBeepsAndTheKeyGoesOn)
{
    Shown s;
    // Triggered before a validation pass disabled it, the action beeps; so does the call sent anyway.
    s.view.deleteAction()->trigger();
    EXPECT_EQ(s.view.beeps, 1);
    s.view.validateActions();
    EXPECT_FALSE(s.view.deleteAction()->isEnabled());
    s.view.deleteSelected();
    EXPECT_EQ(s.view.beeps, 2);
    // The keys reach the page view, which has no use for them; nothing beeps.
    EXPECT_FALSE(s.view.keyDown({Qt::Key_Delete, QStringLiteral("\x7f"), {}}));
    EXPECT_FALSE(s.view.keyDown({Qt::Key_Backspace, QStringLiteral("\b"), {}}));
    EXPECT_EQ(s.view.beeps, 2);
}

TEST(AnnotatingView, CrosshairWhileDrawingOrMarking)
{
    Shown s;
    const QPointF overText = characterPoint(s.view, 0, 3), offText = s.view.fromPage(QPointF(190, 20), 0);
    EXPECT_EQ(s.cursorAt(overText), Qt::IBeamCursor);
    for (AnnotationKind kind : {AnnotationKind::note, AnnotationKind::ink, AnnotationKind::arrow}) {
        s.view.setTool(kind);
        EXPECT_EQ(s.view.viewport()->cursor().shape(), Qt::CrossCursor);
        EXPECT_EQ(s.cursorAt(overText), Qt::CrossCursor);
        EXPECT_EQ(s.cursorAt(QPointF(2, 2)), Qt::CrossCursor); // off the pages too
    }
    // A markup tool keeps the page view's own cursors.
    s.view.setTool(AnnotationKind::underline);
    EXPECT_EQ(s.cursorAt(overText), Qt::IBeamCursor);
    EXPECT_EQ(s.cursorAt(offText), Qt::ArrowCursor);
    s.view.setMarkingArea(true);
    EXPECT_EQ(s.view.viewport()->cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(s.cursorAt(overText), Qt::CrossCursor);
    s.view.setMarkingArea(false);
    EXPECT_EQ(s.cursorAt(overText), Qt::IBeamCursor);
}

TEST(AnnotatingView, DrawingPressesNeverReachThePageView)
{
    Shown s;
    s.view.setTool(AnnotationKind::ink);
    const QPointF from = characterPoint(s.view, 0, 0), to = characterPoint(s.view, 0, 12);
    s.view.mouseDown({from, 1, {}});
    s.view.mouseDragged({to, 1, {}});
    s.view.mouseUp({to, 1, {}});
    EXPECT_TRUE(s.view.currentSelection().isEmpty());
    // In marking mode neither.
    s.view.setMarkingArea(true);
    s.view.mouseDown({from, 1, {}});
    s.view.mouseDragged({to, 1, {}});
    s.view.mouseUp({to, 1, {}});
    EXPECT_TRUE(s.view.currentSelection().isEmpty());
    // Selecting, the same drag selects text.
    s.view.setMarkingArea(false);
    s.view.mouseDown({from, 1, {}});
    s.view.mouseDragged({to, 1, {}});
    s.view.mouseUp({to, 1, {}});
    EXPECT_EQ(s.view.text(s.view.currentSelection()), QStringLiteral("Hello brave "));
}

namespace {

// A drag of each outlined kind, in page points, and points (page space) the outline passes through.
struct OutlineCase {
    AnnotationKind kind;
    QList<QPointF> drag;
    QList<QPointF> on;
    QList<QPointF> off;
};

const OutlineCase outlines[] = {
    {AnnotationKind::rectangle, {{30, 20}, {100, 50}, {170, 80}}, {{30, 50}, {170, 50}, {100, 20}, {100, 80}}, {{100, 50}}},
    {AnnotationKind::oval, {{30, 20}, {170, 80}}, {{30, 50}, {170, 50}, {100, 20}, {100, 80}}, {{31, 21}, {169, 79}}},
    {AnnotationKind::ink, {{30, 20}, {100, 80}, {170, 20}}, {{65, 50}, {135, 50}}, {{100, 20}}},
    {AnnotationKind::arrow, {{30, 20}, {100, 70}, {170, 80}}, {{100, 50}}, {{100, 70}}},
};

// Drags with `kind` through `drag` on page 0 and checks the outline mid-drag in `colour`.
void expectOutline(AnnotatingPDFView &view, const OutlineCase &c, const QColor &colour)
{
    SCOPED_TRACE(rawValue(c.kind).toStdString());
    view.setTool(c.kind);
    view.mouseDown({view.fromPage(c.drag.first(), 0), 1, {}});
    for (QPointF p : c.drag.mid(1))
        view.mouseDragged({view.fromPage(p, 0), 1, {}});
    const QImage during = shown(view);
    const QPointF start = view.fromPage(c.drag.first(), 0), end = view.fromPage(c.drag.last(), 0);
    if (c.kind == AnnotationKind::rectangle || c.kind == AnnotationKind::oval) {
        // A dashed outline: somewhere along each side of the box.
        const QRectF box = QRectF(start, end).normalized();
        const QPointF mid = box.center();
        for (QPointF p : c.on) {
            const QPointF at = view.fromPage(p, 0);
            const QPointF along = at.x() == mid.x() ? QPointF(8, 0) : QPointF(0, 8);
            EXPECT_TRUE(lineShows(during, at - along, at + along, colour)) << p.x() << "," << p.y();
        }
    } else {
        for (QPointF p : c.on) {
            const QPointF at = view.fromPage(p, 0);
            EXPECT_TRUE(lineShows(during, at - QPointF(6, 0), at + QPointF(6, 0), colour)) << p.x() << "," << p.y();
        }
    }
    for (QPointF p : c.off)
        EXPECT_FALSE(showsColour(during, view.fromPage(p, 0), colour)) << p.x() << "," << p.y();
}

} // namespace

TEST(AnnotatingView, LiveOutlinesShowWhileDraggingAndGoOnRelease)
{
    // Without an editor the outline is red and the release makes nothing.
    Shown s;
    for (const OutlineCase &c : outlines) {
        expectOutline(s.view, c, Qt::red);
        s.view.mouseUp({s.view.fromPage(c.drag.last(), 0), 1, {}});
        const QImage after = shown(s.view);
        for (QPointF p : c.on)
            EXPECT_FALSE(showsColour(after, s.view.fromPage(p, 0), Qt::red)) << rawValue(c.kind).toStdString();
    }
}

TEST(AnnotatingView, DrawingPressOutsideEveryPageStartsOnTheNearestPage)
{
    Shown s;
    s.view.setTool(AnnotationKind::rectangle);
    // Left of page 0 (which starts at x 100) and level with page point y 40.
    const QPointF outside(20, s.view.fromPage(QPointF(0, 40), 0).y());
    ASSERT_EQ(s.view.pageAt(outside), -1);
    s.view.mouseDown({outside, 1, {}});
    s.view.mouseDragged({s.view.fromPage(QPointF(120, 70), 0), 1, {}});
    const QImage during = shown(s.view);
    // The outline's left side runs along the page's left edge.
    const QPointF left = s.view.fromPage(QPointF(0, 55), 0);
    EXPECT_TRUE(lineShows(during, left - QPointF(0, 8), left + QPointF(0, 8), Qt::red));
    EXPECT_FALSE(showsColour(during, QPointF(20, left.y()), Qt::red));
}
