/*
 * Builds annotations through the factory functions and checks what can be read back from them:
 * rectangles, corner points, line ends, names and dates. Most tests make an empty one-page
 * document, call one factory and compare the result of read() with numbers worked out by hand. The
 * rectangles are in page space with y pointing up, so the "bottom" of a QRectF is its upper edge
 * on the page. A fixed clock makes the dates predictable.
 */
#include "AnnotateTestSupport.h"

#include <TavixAnnotate/Annotations.h>

#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// The page has no content because the factories are given their geometry directly and need no text
// from it.
PdfDocument blank() { return PdfDocument::fromBytes(makePdf({""})); }

using Quad = std::array<QPointF, 4>;

} // namespace

TEST(Annotations, QuadOrderFollowsTheOrientation)
{
    // The corners follow the direction of reading: start and end of the text's upper side, then
    // start and end of its lower side. For text running up the page, the upper side is the left
    // edge at x = 10 and reading starts at y = 20, so the first corner is (10, 20).
    const QRectF line(10, 20, 100, 12); // x 10…110, y 20…32
    const Quad upright{QPointF(10, 32), QPointF(110, 32), QPointF(10, 20), QPointF(110, 20)};
    const Quad up{QPointF(10, 20), QPointF(10, 32), QPointF(110, 20), QPointF(110, 32)};
    const Quad left{QPointF(110, 20), QPointF(10, 20), QPointF(110, 32), QPointF(10, 32)};
    const Quad down{QPointF(110, 32), QPointF(110, 20), QPointF(10, 32), QPointF(10, 20)};
    // Angles are reduced to one full turn first: 450 becomes 90, and -450 becomes 270. An angle
    // that is not a multiple of 90, such as 45, is treated as upright.
    const std::pair<int, Quad> cases[] = {{0, upright}, {90, up},      {180, left},  {270, down},   {-90, down},
                                          {450, up},    {45, upright}, {360, upright}, {-180, left}, {-450, down}};
    for (const auto &[orientation, expected] : cases)
        EXPECT_EQ(Annotations::quad(line, orientation), expected) << orientation;
}

TEST(Annotations, MarkupCoversItsLinesWithOneQuadEach)
{
    const PdfDocument doc = blank();
    const QColor colour = defaultColor(AnnotationKind::highlight);
    const PdfAnnotation one = Annotations::markup(doc, AnnotationKind::highlight, {QRectF(100, 200, 50, 10)}, colour,
                                                  QStringLiteral("A"), std::nullopt, 0, testClock())
                                  .read();
    EXPECT_EQ(one.subtype, "Highlight");
    EXPECT_EQ(one.rect, QRectF(100, 200, 50, 10));
    // Page space: the platform's (0, 10), (50, 10), (0, 0), (50, 0) from the bounds' origin.
    EXPECT_EQ(one.quadPoints, (QList<QPointF>{{100, 210}, {150, 210}, {100, 200}, {150, 200}}));
    // Without a text the key must be missing altogether, which reading an empty contents string
    // could not show.
    EXPECT_FALSE(one.dictionary.contains("Contents"));

    const PdfAnnotation two =
        Annotations::markup(doc, AnnotationKind::strike, {QRectF(100, 200, 50, 10), QRectF(80, 185, 30, 10)}, colour,
                            QStringLiteral("A"), QStringLiteral("why"), 0, testClock())
            .read();
    EXPECT_EQ(two.subtype, "StrikeOut");
    // The rectangle is the union of both lines: x runs from 80 to 150 and y from 185 to 210, which
    // gives 70 by 25.
    EXPECT_EQ(two.rect, QRectF(80, 185, 70, 25));
    // There are four points to a line, in the order the lines were passed in. The size is asserted
    // first because the slices below depend on it.
    ASSERT_EQ(two.quadPoints.size(), 8);
    EXPECT_EQ(two.quadPoints.mid(0, 4), (QList<QPointF>{{100, 210}, {150, 210}, {100, 200}, {150, 200}}));
    EXPECT_EQ(two.quadPoints.mid(4, 4), (QList<QPointF>{{80, 195}, {110, 195}, {80, 185}, {110, 185}}));
    EXPECT_EQ(two.contents, QStringLiteral("why"));
}

TEST(Annotations, ShapesGrowByTwiceTheWidthAndLinesKeepTheirEnds)
{
    const PdfDocument doc = blank();
    const QColor red = defaultColor(AnnotationKind::rectangle);
    auto make = [&](AnnotationKind kind, QPointF from, QPointF to) {
        return Annotations::shape(doc, kind, from, to, red, 2, QStringLiteral("A"), testClock()).read();
    };
    const PdfAnnotation square = make(AnnotationKind::rectangle, {10, 10}, {30, 40});
    EXPECT_EQ(square.subtype, "Square");
    // With a width of 2 each side moves out by 4: 10 becomes 6, the width 20 becomes 28 and the
    // height 30 becomes 38.
    EXPECT_EQ(square.rect, QRectF(6, 6, 28, 38));
    EXPECT_EQ(square.borderWidth, 2);
    // Dragging from the opposite corner gives the same rectangle, so the two points may come in
    // either order.
    EXPECT_EQ(make(AnnotationKind::rectangle, {30, 40}, {10, 10}).rect, QRectF(6, 6, 28, 38));
    EXPECT_EQ(make(AnnotationKind::oval, {30, 40}, {10, 10}).subtype, "Circle");
    EXPECT_FALSE(square.line.has_value());
    EXPECT_TRUE(square.lineEndings.isEmpty());

    // For a line the order of the points does matter. The rectangle is the same as for the square,
    // but the line still runs from (30, 40) to (10, 10), and the arrow head belongs to the second
    // end.
    const PdfAnnotation arrow = make(AnnotationKind::arrow, {30, 40}, {10, 10});
    EXPECT_EQ(arrow.subtype, "Line");
    EXPECT_EQ(arrow.rect, QRectF(6, 6, 28, 38));
    // Page space: the platform's start (24, 34) and end (4, 4) from the bounds' origin (6, 6).
    EXPECT_EQ(arrow.line, QLineF(30, 40, 10, 10));
    EXPECT_EQ(arrow.lineEndings, (QList<QByteArray>{"None", "OpenArrow"}));
    EXPECT_EQ(make(AnnotationKind::line, {30, 40}, {10, 10}).lineEndings, (QList<QByteArray>{"None", "None"}));
}

TEST(Annotations, InkHoldsEveryStrokeWithAPointInsideItsGrownBounds)
{
    const PdfDocument doc = blank();
    const QColor red = defaultColor(AnnotationKind::ink);
    const PdfAnnotation one =
        Annotations::ink(doc, {{QPointF(0, 0), QPointF(10, 5)}}, red, 2, QStringLiteral("A"), testClock()).read();
    EXPECT_EQ(one.subtype, "Ink");
    // Ink grows by the width once, not twice as shapes do: the box from (0, 0) to (10, 5) gains 2
    // on each side.
    EXPECT_EQ(one.rect, QRectF(-2, -2, 14, 9));
    // Page space: the platform's path from (2, 2) to (12, 7) from the bounds' origin.
    EXPECT_EQ(one.inkList, (QList<QList<QPointF>>{{QPointF(0, 0), QPointF(10, 5)}}));

    // The empty stroke is dropped, while the stroke with a single point is kept and counts towards
    // the bounds. The points span x 40 to 50 and y 60 to 70, and a width of 1 makes that 39, 59,
    // 12, 12.
    const PdfAnnotation two = Annotations::ink(doc, {{QPointF(50, 60)}, {}, {QPointF(40, 70), QPointF(45, 65)}}, red,
                                               1, QStringLiteral("A"), testClock())
                                  .read();
    EXPECT_EQ(two.rect, QRectF(39, 59, 12, 12));
    EXPECT_EQ(two.inkList, (QList<QList<QPointF>>{{QPointF(50, 60)}, {QPointF(40, 70), QPointF(45, 65)}}));
}

TEST(Annotations, NotesAndRepliesSitInTwentyPointIcons)
{
    const PdfDocument doc = blank();
    const PdfAnnotationObject noteObject = Annotations::note(doc, {50, 700}, QStringLiteral("text"),
                                                             defaultColor(AnnotationKind::note), QStringLiteral("A"),
                                                             testClock());
    const PdfAnnotation note = noteObject.read();
    EXPECT_EQ(note.subtype, "Text");
    // The given point is the icon's upper left corner, so the icon hangs below it: 700 - 20 = 680.
    EXPECT_EQ(note.rect, QRectF(50, 680, 20, 20));
    EXPECT_EQ(note.iconName, "Comment");
    EXPECT_EQ(note.contents, QStringLiteral("text"));
    EXPECT_TRUE(note.color.has_value());
    EXPECT_FALSE(note.dictionary.contains("F"));

    PdfAnnotationObject parent = PdfAnnotationObject::create(doc, "Square");
    parent.setRect(QRectF(100, 100, 200, 50));
    const PdfAnnotation reply =
        Annotations::reply(doc, parent, QStringLiteral("yes"), QStringLiteral("B"), testClock()).read();
    EXPECT_EQ(reply.subtype, "Text");
    // The icon sits in the parent's upper left corner: the parent's upper edge is at 100 + 50 =
    // 150, and 150 - 20 = 130.
    EXPECT_EQ(reply.rect, QRectF(100, 130, 20, 20));
    EXPECT_EQ(reply.replyType, "R");
    EXPECT_EQ(reply.flags, 28);
    EXPECT_EQ(reply.iconName, "Comment");
    EXPECT_EQ(reply.contents, QStringLiteral("yes"));
    EXPECT_EQ(reply.author, QStringLiteral("B"));
    EXPECT_FALSE(reply.color.has_value());
    // The factory sets the reply type but no /IRT, so the object it returns does not yet say which
    // annotation it answers.
    EXPECT_FALSE(reply.dictionary.contains("IRT"));
}

TEST(Annotations, RichTextWrapsEscapedParagraphs)
{
    const QString head = QStringLiteral("<?xml version=\"1.0\"?><body xmlns=\"http://www.w3.org/1999/xhtml\">");
    // Paragraphs are split at \n and at \r\n, but not at a lone \r. Empty text still gives one
    // paragraph, and a line break at the end adds an empty one. Text that looks like an entity is
    // escaped again, so it is shown as typed.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("a < b & c\r\nd"), QStringLiteral("<p>a &lt; b &amp; c</p><p>d</p>")},
        {QString(), QStringLiteral("<p></p>")},
        {QStringLiteral("x\n"), QStringLiteral("<p>x</p><p></p>")},
        {QStringLiteral("a\rb"), QStringLiteral("<p>a\rb</p>")},
        {QStringLiteral("\"it's\" > &amp;"), QStringLiteral("<p>\"it's\" &gt; &amp;amp;</p>")},
    };
    for (const auto &[text, body] : cases)
        EXPECT_EQ(Annotations::richText(text), head + body + QStringLiteral("</body>")) << text.toStdString();
}

TEST(Annotations, RepliesGoOnlyToTheFourteenCommentSubtypes)
{
    // The loops below try only some of the subtypes, so the size is what catches one being added
    // or removed.
    EXPECT_EQ(Annotations::replyableSubtypes().size(), 14);
    const PdfDocument doc = blank();
    for (const char *subtype : {"Squiggly", "Caret", "Highlight", "Text", "PolyLine", "Stamp", "FreeText"})
        EXPECT_TRUE(Annotations::canReply(PdfAnnotationObject::create(doc, subtype).read())) << subtype;
    for (const char *subtype : {"Link", "Popup", "Widget", "Redact", "FileAttachment"})
        EXPECT_FALSE(Annotations::canReply(PdfAnnotationObject::create(doc, subtype).read())) << subtype;
    // A default annotation has no subtype set, and it must be refused as well.
    EXPECT_FALSE(Annotations::canReply(PdfAnnotation{}));
}

TEST(Annotations, StampNamesAuthorAndDate)
{
    const PdfDocument doc = blank();
    const QColor colour = defaultColor(AnnotationKind::note);
    // Both notes have the same author, place and time, so the names can differ only if they are
    // derived from something else.
    const PdfAnnotation a = Annotations::note(doc, {0, 20}, {}, colour, QStringLiteral("Ada"), testClock()).read();
    const PdfAnnotation b = Annotations::note(doc, {0, 20}, {}, colour, QStringLiteral("Ada"), testClock()).read();
    static const QRegularExpression lowerUuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    EXPECT_TRUE(lowerUuid.match(a.name).hasMatch()) << a.name.toStdString();
    EXPECT_TRUE(lowerUuid.match(b.name).hasMatch()) << b.name.toStdString();
    EXPECT_NE(a.name, b.name);
    EXPECT_EQ(a.author, QStringLiteral("Ada"));
    // A time in UTC ends in Z. The next stamp has an offset of minus 12600 seconds, which is
    // written as -03'30' behind the local time, without converting that time to UTC.
    EXPECT_EQ(a.modified, QStringLiteral("D:20260304050607Z"));
    EXPECT_EQ(a.modificationDate, testClock().wallTime());

    PdfAnnotationObject c = PdfAnnotationObject::create(doc, "Text");
    Annotations::stamp(c, QStringLiteral("Ada"), QDateTime(QDate(2026, 12, 31), QTime(23, 59, 1), QTimeZone(-(3 * 3600 + 30 * 60))));
    EXPECT_EQ(c.read().modified, QStringLiteral("D:20261231235901-03'30'"));
}
