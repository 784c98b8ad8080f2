/*
 * Checks what happens to an annotation object as it is added to a page, detached, added again,
 * undisplayed or edited. The drawing tests look at the same point in two ways, through a direct
 * render of the page and through a shown `PdfView`, and the view is also asked which annotation it
 * finds there. Other checks read the page's annotation list or save the document, reopen the bytes
 * and look the annotation up again. The object number ties these together: it stays the same while
 * the annotation is off its page and in the saved file. `ShownPage` needs a running Qt
 * application, since it shows a widget and processes events.
 */
#include "AnnotateTestSupport.h"
#include "../PdfView/ViewTestSupport.h"

#include <TavixAnnotate/Annotations.h>

#include <PdfView/PdfView.h>

#include <gtest/gtest.h>

namespace {

// A shown view of page 1 at one pixel a point, its tiles all drawn.
struct ShownPage {
    PdfView view;
    explicit ShownPage(const PdfDocument &doc)
    {
        // Without a frame no border takes room from the viewport, which is the part that `shows`
        // grabs.
        view.setFrameShape(QFrame::NoFrame);
        view.resize(700, 900);
        view.setScaleFactor(1);
        view.setDocument(doc);
        view.show();
        // Delivers the events that showing and resizing have queued, so the view is laid out
        // before a test maps its first point.
        QCoreApplication::processEvents();
    }
    // Whether the view, its tiles all drawn, shows `colour` at a point of page space.
    bool shows(QPointF user, const QColor &colour)
    {
        // Each try repaints at once and only then reads the number of pending tiles, so a change
        // made just before the call has gone through a paint before zero is accepted. If the wait
        // fails, the test is marked as failed but the grab below still runs.
        EXPECT_TRUE(waitFor([&] {
            view.viewport()->repaint();
            return view.pendingTiles() == 0;
        }));
        // The grabbed image is of the viewport, and the point is mapped by `fromPage` on the first
        // page.
        return showsColour(view.viewport()->grab().toImage(), view.fromPage(user, 0), colour);
    }
    std::optional<int> found(QPointF user)
    {
        // Goes through the view's own hit testing, so it can disagree with what is drawn; the
        // tests check the two separately.
        const std::optional<PdfViewAnnotation> hit = view.annotationAt(view.fromPage(user, 0));
        return hit ? std::optional<int>(hit->objectNumber) : std::nullopt;
    }
};

bool rendered(const PdfPage &page, QPointF user, const QColor &colour)
{
    // Does not involve the view, so a page that was not redrawn can be told from a view still
    // showing old tiles.
    return showsColour(page.render(), page.geometry(), user, colour);
}

const QColor yellow = defaultColor(AnnotationKind::note), red = defaultColor(AnnotationKind::rectangle);

QList<int> numbers(const QList<PdfAnnotation> &list)
{
    // Keeps the order of the list, so comparing two results also checks the order of the
    // annotations.
    QList<int> out;
    for (const PdfAnnotation &a : list)
        out.append(a.objectNumber);
    return out;
}

} // namespace

TEST(DetachedAnnotations, LeaveNoTraceInASaveAndComeBackUnderTheirNumber)
{
    const PdfDocument doc = openFixture("one-column.pdf");
    const PdfPage page = doc.page(0);
    ShownPage shown(doc);
    // Plain ASCII, so the same bytes can be looked for directly in the saved file.
    const QByteArray secret = "Sell the harbour before the tide turns";
    PdfAnnotationObject note = Annotations::note(doc, {300, 300}, QString::fromLatin1(secret),
                                                 defaultColor(AnnotationKind::note), QStringLiteral("Ada"), testClock());
    const QPointF icon(310, 296.5); // inside the bubble, clear of its lines
    const int number = note.objectNumber();
    // The note exists as an object but is on no page yet, so neither the page nor the view may
    // show it.
    EXPECT_FALSE(rendered(page, icon, yellow));
    EXPECT_FALSE(shown.shows(icon, yellow));

    ASSERT_TRUE(note.addTo(page));
    // An annotation already on the page is refused a second time, so it cannot be listed twice.
    EXPECT_FALSE(note.addTo(page));
    EXPECT_TRUE(rendered(page, icon, yellow));
    EXPECT_TRUE(shown.shows(icon, yellow));
    EXPECT_EQ(shown.found(icon), number);
    const QList<int> withNote = numbers(page.annotations());
    ASSERT_TRUE(withNote.contains(number));

    // `detach` returns the index of the page the annotation was taken from, and -1 when it was on
    // none, as the second call shows.
    EXPECT_EQ(note.detach(), 0);
    EXPECT_EQ(note.page(), -1);
    EXPECT_EQ(note.detach(), -1);
    EXPECT_FALSE(rendered(page, icon, yellow));
    EXPECT_FALSE(shown.shows(icon, yellow));
    EXPECT_EQ(shown.found(icon), std::nullopt);
    const QByteArray first = doc.save();
    // This means something only together with the search in `second` below: finding the text there
    // shows that it is written in a form a byte search can see.
    EXPECT_FALSE(first.contains(secret));
    EXPECT_EQ(TestPdf::qpdfCheckFaults(first), QString());
    EXPECT_FALSE(numbers(reopenedAnnotations(first)).contains(number));

    ASSERT_TRUE(note.addTo(page));
    EXPECT_EQ(note.objectNumber(), number);
    // The whole list is compared, so the note must return to the same position as well as under
    // the same number.
    EXPECT_EQ(numbers(page.annotations()), withNote);
    EXPECT_TRUE(rendered(page, icon, yellow));
    EXPECT_TRUE(shown.shows(icon, yellow));
    EXPECT_EQ(shown.found(icon), number);
    const QByteArray second = doc.save();
    EXPECT_TRUE(second.contains(secret));
    const QList<PdfAnnotation> reopened = reopenedAnnotations(second);
    ASSERT_NE(byNumber(reopened, number), nullptr);
    EXPECT_EQ(byNumber(reopened, number)->contents, QString::fromLatin1(secret));
    EXPECT_EQ(numbers(reopened), withNote);
    // Saving renumbers nothing, neither in the file nor in the open document.
    EXPECT_EQ(PdfDocument::fromBytes(second).page(0).dictionary().objectNumber(), page.dictionary().objectNumber());
    EXPECT_EQ(PdfDocument::fromBytes(second).catalog().value("Pages").objectNumber(),
              doc.catalog().value("Pages").objectNumber());
    EXPECT_EQ(numbers(page.annotations()), withNote);
}

TEST(DetachedAnnotations, AnUndisplayedAnnotationIsNeitherDrawnNorFoundNorSavedHidden)
{
    const PdfDocument doc = openFixture("one-column.pdf");
    const PdfPage page = doc.page(0);
    ShownPage shown(doc);
    PdfAnnotationObject square = Annotations::shape(doc, AnnotationKind::rectangle, {300, 200}, {360, 260},
                                                    defaultColor(AnnotationKind::rectangle), 2, QStringLiteral("Ada"),
                                                    testClock());
    ASSERT_TRUE(square.addTo(page));
    // `border` is where the red outline is looked for. `inside` is the middle, x (300 + 360) / 2 =
    // 330 and y (200 + 260) / 2 = 230, and checks that the area within the outline is hit too.
    const QPointF border(297, 230), inside(330, 230);
    EXPECT_TRUE(rendered(page, border, red));
    EXPECT_TRUE(shown.shows(border, red));
    EXPECT_EQ(shown.found(inside), square.objectNumber());

    square.setDisplayed(false);
    EXPECT_FALSE(square.isDisplayed());
    EXPECT_FALSE(rendered(page, border, red));
    EXPECT_FALSE(shown.shows(border, red));
    EXPECT_EQ(shown.found(inside), std::nullopt);
    // An undisplayed annotation is still listed on its page, unlike a detached one; only its
    // `displayed` value changes.
    EXPECT_FALSE(byNumber(page.annotations(), square.objectNumber())->displayed);
    // Saved while undisplayed. The state belongs to the open document alone: in the file the flags
    // are 0, and the reopened square is displayed.
    const QList<PdfAnnotation> reopened = reopenedAnnotations(doc.save());
    const PdfAnnotation *saved = byNumber(reopened, square.objectNumber());
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->flags, 0);
    EXPECT_TRUE(saved->displayed);

    square.setDisplayed(true);
    EXPECT_TRUE(rendered(page, border, red));
    EXPECT_TRUE(shown.shows(border, red));
    EXPECT_EQ(shown.found(inside), square.objectNumber());
}

TEST(DetachedAnnotations, EditsOfAnAnnotationOnAPageRedrawIt)
{
    const PdfDocument doc = openFixture("one-column.pdf");
    const PdfPage page = doc.page(0);
    PdfAnnotationObject line = Annotations::shape(doc, AnnotationKind::line, {300, 200}, {400, 200},
                                                  defaultColor(AnnotationKind::line), 2, QStringLiteral("Ada"),
                                                  testClock());
    ASSERT_TRUE(line.addTo(page));
    // Collects the page index of each change notice. The listener writes here by reference, so it
    // is removed while `told` still exists.
    QList<int> told;
    const int listener = doc.addChangeListener([&](int index) { told.append(index); });
    // The line was made with the default line colour and is looked for as `red`, the default for
    // rectangles, so the test relies on the two being alike.
    EXPECT_TRUE(rendered(page, {350, 200}, red));
    const QColor blue = QColor::fromRgbF(0.1f, 0.2f, 0.9f);
    line.setColor(PdfColor{blue.redF(), blue.greenF(), blue.blueF()});
    EXPECT_EQ(told, QList<int>{0});
    EXPECT_TRUE(rendered(page, {350, 200}, blue));
    EXPECT_FALSE(rendered(page, {350, 200}, red));
    line.setLine(QLineF(300, 220, 400, 220));
    // The new rectangle runs from y 196 to 196 + 28 = 224, so it covers both the old line at 200
    // and the new one at 220. Blue missing at 200 therefore shows that the line itself has moved
    // and was not just cut off.
    line.setRect(QRectF(296, 196, 108, 28));
    EXPECT_FALSE(rendered(page, {350, 200}, blue));
    EXPECT_TRUE(rendered(page, {350, 220}, blue));
    // The rectangle stays as set: the appearance is drawn in place, not fitted to it.
    EXPECT_EQ(line.read().rect, QRectF(296, 196, 108, 28));
    doc.removeChangeListener(listener);
    line.setFlags(0);
    // One notice each for `setColor`, `setLine` and `setRect` makes three. `setFlags` comes after
    // the listener was removed and adds none.
    EXPECT_EQ(told.size(), 3);
}

TEST(DetachedAnnotations, AnAnnotsArraySharedByTwoPagesIsCopiedBeforeAChange)
{
    // Both pages name object 7 as their annotation array, and that array lists the square, object
    // 8. Changing it in place would change both pages at once.
    const PdfDocument doc = PdfDocument::fromBytes(makePdf(
        {"", ""}, {}, "/Annots 7 0 R", {"[8 0 R]", "<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] >>"}));
    PdfAnnotationObject note = Annotations::note(doc, {100, 150}, QStringLiteral("one"),
                                                 defaultColor(AnnotationKind::note), QStringLiteral("Ada"), testClock());
    ASSERT_TRUE(note.addTo(doc.page(0)));
    EXPECT_EQ(numbers(doc.page(0).annotations()), (QList<int>{8, note.objectNumber()}));
    EXPECT_EQ(numbers(doc.page(1).annotations()), QList<int>{8});
    // A new handle made from the number alone works on the same annotation. Object 8 is listed on
    // both pages; it leaves page index 0, which is returned, and stays on page index 1.
    EXPECT_EQ(PdfAnnotationObject(doc, 8).detach(), 0);
    EXPECT_EQ(numbers(doc.page(0).annotations()), QList<int>{note.objectNumber()});
    EXPECT_EQ(numbers(doc.page(1).annotations()), QList<int>{8});
    EXPECT_EQ(numbers(reopenedAnnotations(doc.save(), 1)), QList<int>{8});
}

TEST(DetachedAnnotations, APopupAndItsAnnotationLinkBothWaysAndDetachAlike)
{
    const PdfDocument doc = PdfDocument::fromBytes(makePdf({""}));
    const PdfPage page = doc.page(0);
    PdfAnnotationObject note = Annotations::note(doc, {20, 180}, QStringLiteral("n"),
                                                 defaultColor(AnnotationKind::note), QStringLiteral("Ada"), testClock());
    PdfAnnotationObject popup = PdfAnnotationObject::create(doc, "Popup");
    popup.setRect(QRectF(40, 100, 100, 60));
    ASSERT_TRUE(note.addTo(page));
    ASSERT_TRUE(popup.addTo(page));
    // One call sets both directions: the note's popup and the popup's parent.
    note.setPopup(popup);
    EXPECT_EQ(note.read().popupNumber, popup.objectNumber());
    EXPECT_EQ(popup.read().parentNumber, note.objectNumber());
    // Detaching takes the popup alone; its note stays on the page.
    EXPECT_EQ(popup.detach(), 0);
    EXPECT_EQ(numbers(page.annotations()), QList<int>{note.objectNumber()});
    ASSERT_TRUE(popup.addTo(page));
    EXPECT_EQ(numbers(page.annotations()), (QList<int>{note.objectNumber(), popup.objectNumber()}));
    const QList<PdfAnnotation> saved = reopenedAnnotations(doc.save());
    // The links are checked after the popup was detached and added again, so they must have
    // outlived the time off the page.
    EXPECT_EQ(byNumber(saved, note.objectNumber())->popupNumber, popup.objectNumber());
    EXPECT_EQ(byNumber(saved, popup.objectNumber())->parentNumber, note.objectNumber());
}

TEST(DetachedAnnotations, InReplyToIsAStringAReferenceOrAbsentAndRawKeysStayAsWritten)
{
    const PdfDocument doc = PdfDocument::fromBytes(makePdf({""}));
    PdfAnnotationObject parent = PdfAnnotationObject::create(doc, "Square");
    PdfAnnotationObject reply = Annotations::reply(doc, parent, QStringLiteral("r"), QStringLiteral("Ada"), testClock());
    ASSERT_TRUE(parent.addTo(doc.page(0)));
    ASSERT_TRUE(reply.addTo(doc.page(0)));
    const QString marker = QStringLiteral("tavix-irt-0123456789abcdef0123456789abcdef");
    // Given a string, this stores the text itself; given an object number, as further down, it
    // stores a reference that a reopened file reports in `inReplyToNumber`. Each call replaces the
    // former value.
    reply.setInReplyTo(marker);
    QByteArray bytes = doc.write();
    // White space between a key and a string is optional in PDF, so both spellings are accepted.
    EXPECT_TRUE(bytes.contains("/IRT(" + marker.toLatin1() + ")") || bytes.contains("/IRT (" + marker.toLatin1() + ")"));
    EXPECT_EQ(reply.read().inReplyTo.text(), marker);
    reply.setInReplyTo(parent.objectNumber());
    EXPECT_EQ(byNumber(reopenedAnnotations(doc.save()), reply.objectNumber())->inReplyToNumber, parent.objectNumber());
    reply.remove("IRT");
    EXPECT_TRUE(reply.read().inReplyTo.isNull());

    // Raw values are given in PDF syntax. The third number of a Border array is the width, hence
    // the 3 read back below.
    reply.setRaw("Border", "[0 0 3]");
    reply.setRichText(QStringLiteral("<p>é</p>"));
    EXPECT_EQ(reply.read().borderWidth, 3);
    EXPECT_EQ(reply.read().richText, QStringLiteral("<p>é</p>"));
    // `nullopt` removes the RC key altogether instead of leaving an empty text behind.
    reply.setRichText(std::nullopt);
    EXPECT_FALSE(reply.read().dictionary.contains("RC"));
    // A lone closing bracket is not a PDF value, so it is refused with an exception.
    EXPECT_THROW(reply.setRaw("Border", "]"), PdfFailure);
}
