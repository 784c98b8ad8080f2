// The annotating view with an editor: selecting, marking text, drawing, deleting, and the wiring's
// tool, on a small document written to a file (the reply threads read the file).

#include "AnnotatingViewSupport.h"
#include "AnnotatorWiring.h"

#include <QAction>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Two pages of text. Page 1: a highlight over "Hello" (object 6), a blue square in the lower
// right (7), a note (8) and its reply (9) in the lower left. Page 2: a square (10) in an /Annots
// array that also holds a null, so its annotations cannot be paired with the file.
QByteArray annotatedPdf()
{
    // The page dictionary is left open here so that each page can add its own /Annots and close
    // it. Both pages share content stream 5.
    const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R "
                            "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> ";
    const QByteArray content = textContent({"Hello brave new world", "Second line here"});
    // Objects are numbered by their place in this list, starting at 1: the catalog is 1, the pages
    // are 3 and 4, the highlight is 6. Every "n 0 R" and each number used in the tests relies on
    // that order, so new objects belong at the end.
    return PDFBytes::file({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        page + "/Annots [6 0 R 7 0 R 8 0 R 9 0 R] >>",
        page + "/Annots [10 0 R null] >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Annot /Subtype /Highlight /Rect [20 145 66 168] /QuadPoints [20 168 66 168 20 145 66 145] /C [1 1 0] >>",
        "<< /Type /Annot /Subtype /Square /Rect [120 20 180 60] /C [0 0 1] /BS << /W 2 >> >>",
        "<< /Type /Annot /Subtype /Text /Rect [20 20 40 40] /Name /Comment /Contents (root) >>",
        "<< /Type /Annot /Subtype /Text /Rect [60 20 80 40] /Name /Comment /Contents (reply) /IRT 8 0 R >>",
        "<< /Type /Annot /Subtype /Square /Rect [120 20 180 60] /C [0 0 1] >>",
    });
}

// Puts the document on disk, opens it through the wiring and keeps a plain pointer to the view the
// wiring owns. The tests send mouse and key events to the view and then read the page's
// annotations, the view's selection and the wiring's records of it. `dir` comes first so that it
// is destroyed last, after the wiring that opened the file inside it. Page 1 starts with four
// annotations, and the counts in the tests build on that.
struct Wired {
    QTemporaryDir dir;
    std::unique_ptr<AnnotatorWiring> wiring;
    TestView *view = nullptr;

    Wired()
    {
        const QString path = dir.filePath(QStringLiteral("annotated.pdf"));
        QFile file(path);
        // A constructor cannot use the ASSERT macros, which return from the function. The failure
        // is recorded and the setup goes on.
        if (!file.open(QIODevice::WriteOnly) || file.write(annotatedPdf()) < 0)
            ADD_FAILURE() << "cannot write " << path.toStdString();
        // Closing writes out what is still buffered, which must happen before the wiring reads the
        // path.
        file.close();
        auto made = std::make_unique<TestView>();
        // The pointer is taken before the move, which leaves `made` empty.
        view = made.get();
        wiring = std::make_unique<AnnotatorWiring>(std::move(made), path);
        showView(*view, wiring->document(), 400, 450);
    }
    PdfAnnotationObject object(int number) { return PdfAnnotationObject(wiring->document(), number); }
    // `user` is in PDF page points, with the origin at the lower left, so the /Rect numbers above
    // can be used directly. `page` counts from 0.
    QPointF at(int page, QPointF user) { return view->fromPage(user, page); }
    void click(QPointF at)
    {
        // The second value is the click count: 1 here, 2 for a double click.
        view->mouseDown({at, 1, {}});
        view->mouseUp({at, 1, {}});
    }
    void drag(const QList<QPointF> &points)
    {
        view->mouseDown({points.first(), 1, {}});
        // The last point is sent as a move as well, so the drag has already arrived there when the
        // button is released.
        for (QPointF p : points.mid(1))
            view->mouseDragged({p, 1, {}});
        view->mouseUp({points.last(), 1, {}});
    }
    QList<PdfAnnotation> annotations(int page) { return wiring->document().page(page).annotations(); }
};

} // namespace

TEST(AnnotatingViewEditing, HighlightChosenWithTextSelectedMarksItAtOnce)
{
    Wired w;
    // Counting from 0, "Hello" takes characters 0 to 4 and the space 5, so 6 is the b of "brave".
    w.view->mouseDown({characterPoint(*w.view, 0, 6), 2, {}}); // a double click selects "brave"
    w.view->mouseUp({characterPoint(*w.view, 0, 6), 2, {}});
    ASSERT_EQ(w.view->text(w.view->currentSelection()), QStringLiteral("brave"));
    // Choosing the tool is the whole command here. It uses up the text selection, which is empty
    // afterwards, so the next tool does not mark the same words again.
    w.wiring->setTool(AnnotationKind::highlight);
    const QList<PdfAnnotation> after = w.annotations(0);
    ASSERT_EQ(after.size(), 5);
    EXPECT_EQ(after.last().subtype, "Highlight");
    EXPECT_TRUE(w.view->currentSelection().isEmpty());
    EXPECT_EQ(w.wiring->undoManager().undoActionName(), QStringLiteral("Highlight"));

    // With the tool chosen, a drag over words marks them on release.
    w.wiring->setTool(AnnotationKind::strike);
    w.drag({characterPoint(*w.view, 0, 22), characterPoint(*w.view, 0, 28), characterPoint(*w.view, 0, 33)});
    ASSERT_EQ(w.annotations(0).size(), 6);
    EXPECT_EQ(w.annotations(0).last().subtype, "StrikeOut");
    EXPECT_TRUE(w.view->currentSelection().isEmpty());
    // Nothing selected, nothing marked.
    w.click(w.at(0, {190, 190}));
    EXPECT_EQ(w.annotations(0).size(), 6);
}

TEST(AnnotatingViewEditing, ClickOnAHighlightSelectsItAndADragFromThereSelectsText)
{
    Wired w;
    // Character 1 is the e of "Hello", which lies under highlight 6.
    const QPointF hello = characterPoint(*w.view, 0, 1);
    w.click(hello);
    ASSERT_EQ(w.view->selected(), w.object(6));
    EXPECT_EQ(w.wiring->selectedComment(), w.object(6));
    EXPECT_EQ(w.view->highlightedAnnotation()->objectNumber, 6);

    // The press lands on the highlight, but moving turns it into a text selection and drops the
    // selected comment. The caret goes from before character 1 to before character 10, which takes
    // in characters 1 to 9.
    w.drag({hello, characterPoint(*w.view, 0, 4), characterPoint(*w.view, 0, 10)});
    EXPECT_EQ(w.view->text(w.view->currentSelection()), QStringLiteral("ello brav")); // caret to caret
    EXPECT_EQ(w.view->selected(), std::nullopt);
    EXPECT_EQ(w.wiring->selectedComment(), std::nullopt);
    EXPECT_EQ(w.view->highlightedAnnotation(), std::nullopt);
}

TEST(AnnotatingViewEditing, ClickOnARectangleNeverReachesThePageView)
{
    Wired w;
    // A text selection that a press reaching the page view would clear.
    w.view->mouseDown({characterPoint(*w.view, 0, 6), 2, {}});
    w.view->mouseUp({characterPoint(*w.view, 0, 6), 2, {}});
    ASSERT_FALSE(w.view->currentSelection().isEmpty());
    // This is the middle of square 7, whose rectangle runs from 120 to 180 across and from 20 to
    // 60 up.
    w.click(w.at(0, {150, 40}));
    EXPECT_EQ(w.view->selected(), w.object(7));
    EXPECT_EQ(w.view->text(w.view->currentSelection()), QStringLiteral("brave"));

    // A click where there is none deselects, and the page view has it.
    const int before = w.wiring->selections();
    // All annotations of the page start at y 20 or higher, so y 5 misses them. Losing the
    // selection is reported exactly once.
    w.click(w.at(0, {100, 5}));
    EXPECT_EQ(w.view->selected(), std::nullopt);
    EXPECT_EQ(w.wiring->selections(), before + 1);
    EXPECT_TRUE(w.view->currentSelection().isEmpty());
}

TEST(AnnotatingViewEditing, ClickOverAHiddenReplySelectsItsRoot)
{
    Wired w;
    w.wiring->threads().setHidesReplies(true);
    // This is the middle of reply 9. Its root, note 8, ends at x 40, so the selection cannot come
    // from hitting the root itself.
    w.click(w.at(0, {70, 30}));
    EXPECT_EQ(w.view->selected(), w.object(8));
    EXPECT_EQ(w.wiring->selectedComment(), w.object(8));
}

TEST(AnnotatingViewEditing, NoteClickMakesANoteAndSelectsIt)
{
    Wired w;
    w.wiring->setTool(AnnotationKind::note);
    w.click(w.at(0, {100, 80}));
    const QList<PdfAnnotation> after = w.annotations(0);
    ASSERT_EQ(after.size(), 5);
    const PdfAnnotation &note = after.last();
    EXPECT_EQ(note.subtype, "Text");
    EXPECT_NEAR(note.rect.left(), 100, 0.01);
    // Page coordinates run upwards, so QRectF's bottom(), the larger y, is the icon's upper edge.
    EXPECT_NEAR(note.rect.bottom(), 80, 0.01); // the icon's top left corner at the click
    EXPECT_EQ(w.view->selected(), PdfAnnotationObject(w.wiring->document(), note.objectNumber));
    EXPECT_EQ(w.wiring->selectedComment(), w.view->selected());
    // The tool stays.
    EXPECT_EQ(w.view->tool(), AnnotationKind::note);
}

TEST(AnnotatingViewEditing, DrawingDragsMakeTheirShapesOnlyWhenLongEnough)
{
    Wired w;
    w.wiring->setTool(AnnotationKind::ink);
    // A press and release in one place gives no stroke.
    w.click(w.at(0, {100, 80}));
    w.wiring->setTool(AnnotationKind::rectangle);
    // The distance between start and end decides, not the path: the drag goes as far as (150, 120)
    // but ends (1, 1) from its start, about 1.41 points away.
    w.drag({w.at(0, {100, 80}), w.at(0, {150, 120}), w.at(0, {101, 81})}); // ends 1.4 pt from its start
    EXPECT_EQ(w.annotations(0).size(), 4);
    // A dropped drag must not leave an undo action either.
    EXPECT_EQ(w.wiring->undoManager().undoCount(), 0);

    w.drag({w.at(0, {100, 80}), w.at(0, {150, 120})});
    ASSERT_EQ(w.annotations(0).size(), 5);
    EXPECT_EQ(w.annotations(0).last().subtype, "Square");
    EXPECT_EQ(w.view->selected(), std::nullopt); // shapes are not selected
    w.wiring->setTool(AnnotationKind::ink);
    w.drag({w.at(0, {100, 80}), w.at(0, {110, 85}), w.at(0, {120, 80})});
    ASSERT_EQ(w.annotations(0).size(), 6);
    EXPECT_EQ(w.annotations(0).last().subtype, "Ink");
    // One stroke with the three points of the drag. value(0) gives an empty list if there is no
    // stroke, so the check fails instead of reading out of range.
    EXPECT_EQ(w.annotations(0).last().inkList.value(0).size(), 3);
}

TEST(AnnotatingViewEditing, DeleteRemovesWhatMayGoAndBeepsElse)
{
    Wired w;
    w.click(w.at(0, {150, 40}));
    ASSERT_EQ(w.view->selected(), w.object(7));
    // The action's enabled state is brought up to date by this call, so it comes before each look
    // at the action.
    w.view->validateActions();
    EXPECT_TRUE(w.view->deleteAction()->isEnabled());
    EXPECT_TRUE(w.view->keyDown({Qt::Key_Backspace, QStringLiteral("\b"), {}}));
    // The annotation has left its page, shown by -1, but its object stays in the document. Undo
    // needs it to put the same object back on page 0.
    EXPECT_EQ(w.object(7).page(), -1);
    EXPECT_EQ(w.view->selected(), std::nullopt);
    EXPECT_EQ(w.wiring->selectedComment(), std::nullopt);
    EXPECT_EQ(w.view->beeps, 0);
    EXPECT_EQ(w.wiring->undoManager().undoActionName(), QStringLiteral("Delete Comment"));
    w.wiring->undoManager().undo();
    EXPECT_EQ(w.object(7).page(), 0);

    // A comment of a page whose annotations could not be paired with the file stays.
    w.click(w.at(1, {150, 40}));
    ASSERT_EQ(w.view->selected(), w.object(10));
    w.view->validateActions();
    EXPECT_FALSE(w.view->deleteAction()->isEnabled());
    // A refused deletion still takes the key and beeps. The direct call below beeps once more,
    // which makes 2.
    EXPECT_TRUE(w.view->keyDown({Qt::Key_Delete, QStringLiteral("\x7f"), {}}));
    w.view->deleteSelected();
    EXPECT_EQ(w.view->beeps, 2);
    EXPECT_EQ(w.object(10).page(), 1);
    EXPECT_EQ(w.view->selected(), w.object(10));
}

TEST(AnnotatingViewEditing, ASelectionTakenOffItsPageCountsAsNone)
{
    Wired w;
    w.click(w.at(0, {150, 40}));
    ASSERT_EQ(w.view->selected(), w.object(7));
    // Removed elsewhere (the comments panel): kept for undo, but no longer selected or framed.
    ASSERT_TRUE(w.wiring->editor().remove(w.object(7)));
    // The view's answer changes at once, while the frame on the page goes a little later and has
    // to be waited for.
    EXPECT_EQ(w.view->selected(), std::nullopt);
    ASSERT_TRUE(waitFor([&] { return !w.view->highlightedAnnotation(); }));
    w.view->validateActions();
    EXPECT_FALSE(w.view->deleteAction()->isEnabled());
    // With nothing selected the key is not taken and there is no beep, unlike a deletion that is
    // refused.
    EXPECT_FALSE(w.view->keyDown({Qt::Key_Delete, QStringLiteral("\x7f"), {}}));
    EXPECT_EQ(w.view->beeps, 0);
}

TEST(AnnotatingViewEditing, TheWiringsToolFollowsTheViewsWithoutALoop)
{
    Wired w;
    QList<std::optional<AnnotationKind>> reported;
    // The wiring's own handler is kept and called from the new one. Replacing it outright would
    // cut the wiring off from the view's tool.
    auto forward = w.view->onToolChange;
    w.view->onToolChange = [&](std::optional<AnnotationKind> tool) {
        reported.append(tool);
        forward(tool);
    };
    w.wiring->setTool(AnnotationKind::ink);
    EXPECT_EQ(w.view->tool(), AnnotationKind::ink);
    EXPECT_TRUE(w.view->keyDown({Qt::Key_Escape, QStringLiteral("\x1b"), {}}));
    EXPECT_EQ(w.wiring->tool(), std::nullopt);
    // Starting to mark an area while no tool is chosen reports no tool change, as the three
    // entries below show.
    w.view->setMarkingArea(true);
    w.view->setTool(AnnotationKind::arrow);
    EXPECT_EQ(w.wiring->tool(), AnnotationKind::arrow);
    // The wiring already has this tool, so nothing is set or reported again. That is what stops
    // the two sides from calling each other in a loop.
    w.wiring->setTool(AnnotationKind::arrow);
    EXPECT_EQ(reported, (QList<std::optional<AnnotationKind>>{AnnotationKind::ink, std::nullopt, AnnotationKind::arrow}));
    EXPECT_EQ(w.wiring->toolChanges(), 3);
}

TEST(AnnotatingViewEditing, OutlinesShowInTheKindsColour)
{
    Wired w;
    AnnotationEditor &editor = w.wiring->editor();
    const std::pair<AnnotationKind, QColor> colours[] = {
        {AnnotationKind::rectangle, QColor(0, 0, 255)},
        {AnnotationKind::oval, QColor(0, 160, 0)},
        {AnnotationKind::ink, QColor(200, 0, 200)},
        {AnnotationKind::arrow, QColor(0, 170, 200)},
    };
    for (const auto &[kind, colour] : colours) {
        editor.colors[kind] = colour;
        SCOPED_TRACE(rawValue(kind).toStdString());
        w.wiring->setTool(kind);
        // The drag rises 40 over 140 across, so at x 40 the line is at 45 + 10 * 40 / 140, about
        // 47.9, which gives the probe point (40, 48). The middle point (100, 65) lies on the same
        // line, so the ink stroke is straight too. For the rectangle and the oval, (30, 65) is
        // halfway up the left side.
        w.view->mouseDown({w.at(0, {30, 45}), 1, {}});
        w.view->mouseDragged({w.at(0, {100, 65}), 1, {}});
        w.view->mouseDragged({w.at(0, {170, 85}), 1, {}});
        const QImage during = shown(*w.view);
        // Every kind passes the start's side: the rectangle's and oval's left side, the line's start.
        const QPointF side = kind == AnnotationKind::rectangle || kind == AnnotationKind::oval ? QPointF(30, 65) : QPointF(40, 48);
        // The probe is a short upright stretch, 6 to either side of the point, so small rounding
        // in the drawn position does not matter.
        EXPECT_TRUE(lineShows(during, w.at(0, side) - QPointF(0, 6), w.at(0, side) + QPointF(0, 6), colour));
        // Escape drops the drag and its outline.
        w.view->keyDown({Qt::Key_Escape, QStringLiteral("\x1b"), {}});
        EXPECT_FALSE(lineShows(shown(*w.view), w.at(0, side) - QPointF(0, 6), w.at(0, side) + QPointF(0, 6), colour));
    }
    // Each of the four drags was dropped before its release, so only the annotations from the file
    // are left.
    EXPECT_EQ(w.annotations(0).size(), 4);
}
