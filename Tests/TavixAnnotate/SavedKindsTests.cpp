/*
 * Makes an annotation of every kind on a fixture page, plus a reply, saves the document and checks
 * what survives. The saved bytes go three ways: through a structure check, through a reopened
 * document whose entries are compared with the live page, and through two outside programs whose
 * images are searched for each kind's colour. Annotations are matched by object number throughout.
 * The same routine runs on an upright page and on a turned, cropped one.
 */
#include "AnnotateTestSupport.h"

#include <TavixAnnotate/Annotations.h>

#include <QSet>

#include <gtest/gtest.h>

namespace {

// Greek with a breathing mark and a character beyond 16 bits: a name cut down to Latin text or to
// single UTF-16 units would not compare equal.
const QString author = QStringLiteral("Ἀλέξανδρος 🦉");

struct Made {
    AnnotationKind kind;
    int number;
    QSet<QByteArray> keys;       // every key the saved dictionary holds
    std::optional<QPointF> probe; // a point that shows the kind's colour
    QRectF rect;                 // as made, before it went on the page
};

// Coordinates pass through decimal text when saved, so they are compared to within a thousandth of
// a point.
bool near(QPointF a, QPointF b) { return std::abs(a.x() - b.x()) < 1e-3 && std::abs(a.y() - b.y()) < 1e-3; }
bool near(const QRectF &a, const QRectF &b) { return near(a.topLeft(), b.topLeft()) && near(a.bottomRight(), b.bottomRight()); }

// Makes every kind on page 1 of `name`, marking text lines that run at `orientation`, saves,
// reopens on a fresh engine context and checks the raw entries and two outside renderings.
void checkEveryKind(const char *name, int orientation)
{
    const PdfDocument doc = openFixture(name);
    const PdfPage page = doc.page(0);
    const PdfPageGeometry g = page.geometry();
    const QRectF crop = g.cropBox();
    // Only lines longer than 60 pt are used, to leave room for the colour checks. The longer side
    // is measured because text on the turned page runs along y.
    QList<QRectF> lines;
    const PdfPageText text = page.text();
    for (const PdfTextLine &line : text.lines())
        if (std::max(line.bounds.width(), line.bounds.height()) > 60)
            lines.append(line.bounds);
    ASSERT_GE(lines.size(), 2);
    // Two lines are enough: striking and underlining the same line draw apart.
    if (lines.size() == 2)
        lines.append(lines[1]);
    // Compared later as an exact set, so an unexpected extra key fails just as a missing one does.
    const QSet<QByteArray> common = {"Type", "Subtype", "Rect", "NM", "T", "M", "P", "AP"};
    // Positions count from the crop box's corner, which keeps them on the visible part of a
    // cropped page.
    auto at = [&](double x, double y) { return crop.topLeft() + QPointF(x, y); };
    QList<Made> made;
    // Reads the rectangle before the annotation joins the page, so that a later shift can be
    // noticed; until then page() is -1. The order of the calls matters, because the checks further
    // down pick made[0], made[3], made[7], made[8] and made[9] by position.
    auto add = [&](AnnotationKind kind, PdfAnnotationObject a, QSet<QByteArray> keys, std::optional<QPointF> probe) {
        EXPECT_EQ(a.page(), -1);
        const QRectF rect = a.read().rect;
        EXPECT_TRUE(a.addTo(page));
        EXPECT_EQ(a.page(), 0);
        made.append({kind, a.objectNumber(), common | keys, probe, rect});
        return a;
    };
    // Going from q[2] to q[0] crosses the line's height and from q[2] to q[3] follows the text. So
    // 0.08 lands on the underline close to the base, and 0.5 on the strike through the middle,
    // both halfway along the line.
    auto quadProbe = [&](const QRectF &line, double across) {
        const auto q = Annotations::quad(line, orientation);
        return q[2] + (q[0] - q[2]) * across + (q[3] - q[2]) * 0.5;
    };

    // Has no probe point, since its colour blends with the text; the yellow count at the end
    // covers it.
    const PdfAnnotationObject highlight =
        add(AnnotationKind::highlight,
            Annotations::markup(doc, AnnotationKind::highlight, {lines[0]}, defaultColor(AnnotationKind::highlight),
                                author, QStringLiteral("ὅτι 🌊 \"why\""), orientation, testClock()),
            {"QuadPoints", "C", "Contents"}, std::nullopt);
    add(AnnotationKind::underline,
        Annotations::markup(doc, AnnotationKind::underline, {lines[1]}, defaultColor(AnnotationKind::underline), author,
                            std::nullopt, orientation, testClock()),
        {"QuadPoints", "C"}, quadProbe(lines[1], 0.08));
    add(AnnotationKind::strike,
        Annotations::markup(doc, AnnotationKind::strike, {lines[2]}, defaultColor(AnnotationKind::strike), author,
                            std::nullopt, orientation, testClock()),
        {"QuadPoints", "C"}, quadProbe(lines[2], 0.5));
    // Holds characters that are special in markup and a CR LF pair, which must come back unchanged
    // in the plain contents.
    const QString noteText = QStringLiteral("a < b & c\r\nd");
    PdfAnnotationObject note = Annotations::note(doc, at(40, 120), noteText, defaultColor(AnnotationKind::note),
                                                 author, testClock());
    note.setRichText(Annotations::richText(noteText));
    add(AnnotationKind::note, note, {"Name", "Contents", "C", "RC"}, at(50, 116.5));
    add(AnnotationKind::ink,
        Annotations::ink(doc, {{at(100, 60), at(130, 75), at(160, 90)}}, defaultColor(AnnotationKind::ink), 2,
                         author, testClock()),
        {"InkList", "C", "BS"}, at(130, 75));
    // The left border is probed at 200 - 4 + 1 = 197: 4 pt out from the dragged corner, then half
    // the 2 pt border back in.
    add(AnnotationKind::rectangle,
        Annotations::shape(doc, AnnotationKind::rectangle, at(200, 50), at(260, 100),
                           defaultColor(AnnotationKind::rectangle), 2, author, testClock()),
        {"C", "BS"}, at(200 - 4 + 1, 75));
    // Probed at 360 + 4 - 1 = 363 and at half height, where the oval comes closest to its right
    // edge.
    add(AnnotationKind::oval,
        Annotations::shape(doc, AnnotationKind::oval, at(300, 50), at(360, 100), defaultColor(AnnotationKind::oval),
                           2, author, testClock()),
        {"C", "BS"}, at(360 + 4 - 1, 75));
    add(AnnotationKind::line,
        Annotations::shape(doc, AnnotationKind::line, at(400, 50), at(460, 100), defaultColor(AnnotationKind::line), 2,
                           author, testClock()),
        {"L", "LE", "C", "BS"}, at(430, 75));
    // Drawn right to left and downwards, so a line whose ends were swapped or sorted would be
    // caught below. The probe is the midpoint, (90, 215).
    add(AnnotationKind::arrow,
        Annotations::shape(doc, AnnotationKind::arrow, at(140, 230), at(40, 200), defaultColor(AnnotationKind::arrow),
                           2, author, testClock()),
        {"L", "LE", "C", "BS"}, at(90, 215));
    const PdfAnnotationObject reply =
        Annotations::reply(doc, highlight, QStringLiteral("Ναι."), author, testClock());
    add(AnnotationKind::note, reply, {"Contents", "Name", "RT", "F"}, std::nullopt);

    const QByteArray bytes = doc.save();
    EXPECT_EQ(TestPdf::qpdfCheckFaults(bytes), QString());
    // The live list is read after saving, so it also shows whether saving changed the open
    // document.
    const QList<PdfAnnotation> saved = reopenedAnnotations(bytes);
    const QList<PdfAnnotation> live = page.annotations();
    for (const Made &m : made) {
        SCOPED_TRACE(rawValue(m.kind).toStdString() + " " + std::to_string(m.number));
        const PdfAnnotation *a = byNumber(saved, m.number);
        ASSERT_NE(a, nullptr);
        const PdfAnnotation *before = byNumber(live, m.number);
        ASSERT_NE(before, nullptr);
        const QList<QByteArray> keys = a->dictionary.keys();
        EXPECT_EQ(QSet<QByteArray>(keys.cbegin(), keys.cend()), m.keys);
        EXPECT_EQ(a->dictionary.value("Type").name(), "Annot");
        EXPECT_EQ(a->dictionary.value("P").objectNumber(), page.dictionary().objectNumber());
        // The engine's own appearance making never moved the rectangle.
        EXPECT_TRUE(near(a->rect, m.rect));
        EXPECT_TRUE(near(before->rect, m.rect));
        EXPECT_EQ(a->author, author);
        // 36 lower-case characters is the length of a UUID written with its hyphens.
        EXPECT_EQ(a->name.size(), 36);
        EXPECT_EQ(a->name, a->name.toLower());
        // The name must stand in the file as a plain literal string; the space after the key is
        // optional in PDF syntax.
        EXPECT_TRUE(bytes.contains("/NM(" + a->name.toLatin1() + ")") || bytes.contains("/NM (" + a->name.toLatin1() + ")"));
        EXPECT_EQ(a->modified, QStringLiteral("D:20260304050607Z"));
        if (m.keys.contains("BS")) {
            EXPECT_EQ(a->dictionary.value("BS").keys(), QList<QByteArray>{"W"});
            EXPECT_EQ(a->borderWidth, 2);
        }
        if (m.keys.contains("C")) {
            const QList<double> c = {a->dictionary.value("C").at(0).toNumber(), a->dictionary.value("C").at(1).toNumber(),
                                     a->dictionary.value("C").at(2).toNumber()};
            const QColor d = defaultColor(m.kind);
            // Colours are written with two decimals, so the default, which QColor holds as about
            // 0.850004, is rounded the same way before comparing.
            EXPECT_EQ(c, (QList<double>{std::round(d.redF() * 100) / 100, std::round(d.greenF() * 100) / 100,
                                        std::round(d.blueF() * 100) / 100}));
        }
        // The loop below indexes both lists, so unequal sizes must end the check here.
        ASSERT_EQ(a->quadPoints.size(), before->quadPoints.size());
        for (qsizetype i = 0; i < a->quadPoints.size(); ++i)
            EXPECT_TRUE(near(a->quadPoints[i], before->quadPoints[i]));
        EXPECT_EQ(a->inkList, before->inkList);
        EXPECT_EQ(a->line, before->line);
    }
    // Per kind, what the table of orientations and the gestures fix.
    const PdfAnnotation &hl = *byNumber(saved, made[0].number);
    const auto q = Annotations::quad(lines[0], orientation);
    ASSERT_EQ(hl.quadPoints.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(near(hl.quadPoints[i], q[size_t(i)])) << i;
    EXPECT_EQ(hl.contents, QStringLiteral("ὅτι 🌊 \"why\""));
    const PdfAnnotation &n = *byNumber(saved, made[3].number);
    EXPECT_EQ(n.iconName, "Comment");
    EXPECT_EQ(n.dictionary.value("RC").bytes(), Annotations::richText(noteText).toUtf8());
    EXPECT_EQ(n.contents, noteText);
    // The second ending belongs to the line's second point, which puts the head where the drag
    // ended.
    EXPECT_EQ(byNumber(saved, made[8].number)->lineEndings, (QList<QByteArray>{"None", "OpenArrow"}));
    EXPECT_EQ(byNumber(saved, made[8].number)->line, QLineF(at(140, 230), at(40, 200)));
    EXPECT_EQ(byNumber(saved, made[7].number)->lineEndings, (QList<QByteArray>{"None", "None"}));
    const PdfAnnotation &r = *byNumber(saved, made[9].number);
    EXPECT_EQ(r.replyType, "R");
    EXPECT_EQ(r.flags, 28);
    EXPECT_EQ(r.contents, QStringLiteral("Ναι."));

    // Each kind where it was made, in both outside renderers; the text under the highlight stays dark.
    for (const char *program : {"pdftoppm", "mutool"}) {
        SCOPED_TRACE(program);
        // Each program draws the saved bytes on its own, so a fault shared by this engine's
        // writing and reading would still show.
        const QImage image = drawnBy(QLatin1String(program), bytes);
        ASSERT_FALSE(image.isNull());
        // One pixel per point, with the crop and the page's turn already applied.
        EXPECT_EQ(image.size(), g.displaySize().toSize());
        for (const Made &m : made) {
            if (m.probe) {
                EXPECT_TRUE(showsColour(image, g, *m.probe, defaultColor(m.kind))) << rawValue(m.kind).toStdString();
            }
        }
        const QRectF band = lines[0];
        int yellow = 0, all = 0;
        // The band is turned into image coordinates with y downwards, then cut to the image so
        // that no pixel outside is read. The loops skip the outermost pixels, where the edge is
        // blended.
        const QRect shown = g.mapRect(band, PdfSpace::user, PdfSpace::displayDown).toAlignedRect() & image.rect();
        for (int y = shown.top() + 1; y < shown.bottom(); ++y)
            for (int x = shown.left() + 1; x < shown.right(); ++x, ++all)
                yellow += isYellow(image.pixelColor(x, y));
        // A third is enough because glyphs and their softened edges are not yellow.
        EXPECT_GT(yellow, all / 3);
        // A highlight painted opaquely over the text would leave no dark pixel in the band.
        EXPECT_LT(darkestIn(image, g, band), 90);
    }
}

} // namespace

TEST(SavedKinds, EveryKindKeepsItsEntriesOnAnUprightPage) { checkEveryKind("one-column.pdf", 0); }

// Here the lines run at 90 degrees and the crop box matters, so a mix-up of corners or a forgotten
// offset that the upright page could hide shows up.
TEST(SavedKinds, EveryKindKeepsItsEntriesOnAQuarterTurnedCroppedPage) { checkEveryKind("rotated.pdf", 90); }
