/*
 * Builds one-page PDFs in memory and checks which image drawings the survey reports as regions,
 * with which corners, and when it flags a page-sized image instead. A case supplies only a content
 * stream; surveyPage puts it on a page with a fixed set of images, forms and graphics states, and
 * the outcome is compared as text through show. Later tests push the same page past the walk's
 * limits on form depth, regions, XObject drawings and operators, and the last one checks the
 * polygon arithmetic by itself.
 */
#include <TavixViewer/PagePhotos.h>

#include <Pdf/PdfDocument.h>
#include <TavixPDF/PDFBytesFile.h>

#include <QStringList>

#include <gtest/gtest.h>

namespace {

using PagePhotos::Region;

QByteArray stream(const QByteArray &dict, const QByteArray &data)
{
    // The newline before endstream is a separator and is not counted in /Length.
    return "<< " + dict + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// The stream holds no samples, so the cases rest on the dictionary and the drawing matrix alone.
// `extra` goes in last and adds keys such as /SMask or /Mask.
QByteArray image(int width, int height, const QByteArray &extra = {})
{
    return stream("/Type /XObject /Subtype /Image /Width " + QByteArray::number(width) + " /Height "
                      + QByteArray::number(height) + " /BitsPerComponent 8 /ColorSpace /DeviceGray " + extra,
                  {});
}

QByteArray form(const QByteArray &extra, const QByteArray &content)
{
    return stream("/Type /XObject /Subtype /Form " + extra, content);
}

// A Letter page drawing `content`, with the images, forms and graphics states the cases name.
// Objects: 1 catalog, 2 pages, 3 page, 4 content, then the resources in the order below.
PdfPage surveyPage(const QByteArray &content, const QByteArray &bigForm = {})
{
    // Names form 15 itself as /Deep, which lets that form draw itself without end.
    const QByteArray formResources = "/Resources << /XObject << /Im 5 0 R /Deep 15 0 R >> >>";
    // An object's number is its place in this list, counted from 1, and the references are written
    // out by hand. Add new objects at the end, as 18 and 19 were, or every later reference points
    // at the wrong one.
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << "
        "/XObject << /Im 5 0 R /Small 6 0 R /Thin 18 0 R /Least 19 0 R /OneBit 7 0 R /StencilMask 8 0 R /Soft 9 0 R /Masked 10 0 R "
        "/Fm 11 0 R /Knockout 12 0 R /NoResources 13 0 R /Isolated 14 0 R /Deep 15 0 R /Big 16 0 R /Tilted 17 0 R >> "
        "/ExtGState << /Faint << /ca 0.5 >> /Almost << /ca 0.999 >> /Multiply << /BM /Multiply >> "
        "/Normal << /BM /Normal >> /Compatible << /BM /Compatible >> /Blends << /BM [/Multiply /Normal] >> "
        "/SoftOn << /SMask << /Type /Mask /S /Luminosity >> >> /SoftOff << /SMask /None >> >> >> >>",
        stream({}, content),
        image(64, 64),
        image(31, 31),
        stream("/Subtype /Image /Width 64 /Height 64 /BitsPerComponent 1 /ColorSpace /DeviceGray", {}),
        stream("/Subtype /Image /Width 64 /Height 64 /ImageMask true", {}),
        image(64, 64, "/SMask 5 0 R"),
        image(64, 64, "/Mask [0 10]"),
        form("/Matrix [2 0 0 2 0 0] /BBox [0 0 50 40] " + formResources, "q 100 0 0 100 0 0 cm /Im Do Q"),
        form("/BBox [0 0 500 500] /Group << /S /Transparency /K true >> " + formResources, "q 100 0 0 100 0 0 cm /Im Do Q"),
        form("/BBox [0 0 500 500]", "q 100 0 0 100 0 0 cm /Im Do Q"),
        form("/BBox [0 0 500 500] /Group << /S /Transparency /I true >> " + formResources, "q 100 0 0 100 0 0 cm /Im Do Q"),
        form("/BBox [0 0 500 500] " + formResources, "q 100 0 0 100 0 0 cm /Im Do Q /Deep Do"),
        form("/BBox [0 0 10 10] /Resources << >>", bigForm),
        form("/Matrix [0.866025 0.5 -0.5 0.866025 0 0] /BBox [0 0 500 500] " + formResources,
             "q 100 0 0 100 0 0 cm /Im Do Q"),
        image(200, 7),
        image(32, 8),
    };
    // The document is a temporary, so the tests rely on a page staying usable after it has gone.
    return PdfDocument::fromBytes(PDFBytes::file(objects)).page(0);
}

// Corners run counter-clockwise from the lower left when x0 < x1 and y0 < y1. The order matters,
// because show compares corner by corner.
QList<QPointF> rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// One decimal absorbs rounding in the matrices: 386.6025 and 386.60254 both print as 386.6. The
// order of regions and of corners stays part of the comparison.
QString show(const QList<Region> &regions)
{
    QStringList out;
    for (const Region &r : regions) {
        QStringList corners;
        for (QPointF p : r.corners)
            corners << QStringLiteral("(%1 %2)").arg(p.x(), 0, 'f', 1).arg(p.y(), 0, 'f', 1);
        out << corners.join(u' ');
    }
    return out.join(QStringLiteral(" | "));
}

// Wraps bare corner lists as regions, so that expected and found values go through the same
// formatting.
QString show(const QList<QList<QPointF>> &regions)
{
    QList<Region> r;
    for (const auto &c : regions)
        r << Region{c};
    return show(r);
}

// The matrix takes the unit square to x 50 to 250 and y 50 to 150. The newline at the end lets
// more operators follow directly.
const QByteArray placed = "q 200 0 0 100 50 50 cm /Im Do Q\n";
const QList<QPointF> placedRegion = rect(50, 50, 250, 150);

TEST(PagePhotosSurvey, Table)
{
    struct Case {
        const char *name;
        QByteArray content;
        QList<QList<QPointF>> regions;
        bool pageSized = false;
    };
    // A square of side 100 turned by 30 degrees about (300, 300): its corner (100, 0) goes to (300
    // + 86.6025, 300 + 50).
    const QList<QPointF> rotated{{300, 300}, {386.6025, 350}, {336.6025, 436.6025}, {250, 386.6025}};
    // Some rows worked out. 200 x 7 pixels fails while 32 x 8, with fewer pixels, passes, and 10 x
    // 11 on the page fails while 6 x 12 passes, so sides decide and not area. A height of 633 out
    // of 792 covers 79.9% of the page and is still a region. The form's box of 50 x 40, doubled
    // and moved by 100, cuts the image to 100..200 by 100..180. The quarter turn takes (x, y) to
    // (300 - y, x), so the clip becomes 200..300 by 0..100.
    const Case cases[] = {
        {"placed", placed, {placedRegion}},
        {"mirrored", "q -200 0 0 100 250 50 cm /Im Do Q", {{{250, 150}, {50, 150}, {50, 50}, {250, 50}}}},
        {"31 x 31 pixels", "q 200 0 0 100 50 50 cm /Small Do Q", {}},
        {"200 x 7 pixels", "q 200 0 0 100 50 50 cm /Thin Do Q", {}},
        {"32 x 8 pixels", "q 200 0 0 100 50 50 cm /Least Do Q", {placedRegion}},
        {"one bit", "q 200 0 0 100 50 50 cm /OneBit Do Q", {}},
        {"stencil mask", "q 200 0 0 100 50 50 cm /StencilMask Do Q", {}},
        {"soft mask", "q 200 0 0 100 50 50 cm /Soft Do Q", {}},
        {"colour key mask", "q 200 0 0 100 50 50 cm /Masked Do Q", {}},
        {"faint", "/Faint gs " + placed, {}},
        {"multiply", "/Multiply gs " + placed, {}},
        {"blend array", "/Blends gs " + placed, {}},
        {"nearly opaque", "/Almost gs " + placed, {placedRegion}},
        {"normal and compatible", "/Multiply gs /Normal gs " + placed + "/Compatible gs " + placed, {placedRegion, placedRegion}},
        {"soft mask state", "/SoftOn gs " + placed, {}},
        {"soft mask cleared", "/SoftOn gs /SoftOff gs " + placed, {placedRegion}},
        {"graphics state restored", "q /Faint gs Q " + placed, {placedRegion}},
        {"clipped", "q 100 100 50 50 re W n " + placed + "Q", {rect(100, 100, 150, 150)}},
        {"clipped twice", "q 0 0 120 120 re W n 100 100 50 50 re W n " + placed + "Q", {rect(100, 100, 120, 120)}},
        {"clipped to nothing", "q 0 0 10 10 re W n 100 100 50 50 re W n " + placed + "Q", {}},
        {"curve clip", "q 100 100 m 150 100 l 150 150 l h W n " + placed + "Q", {}},
        {"two-rectangle clip", "q 100 100 50 50 re 10 10 20 20 re W n " + placed + "Q", {}},
        {"clip restored", "q 100 100 m 150 150 l h W n Q " + placed, {placedRegion}},
        {"rotated clip", "q 0.866025 0.5 -0.5 0.866025 300 300 cm 0 0 50 50 re W n 100 0 0 100 0 0 cm /Im Do Q", {}},
        {"rotated", "q 0.866025 0.5 -0.5 0.866025 300 300 cm 100 0 0 100 0 0 cm /Im Do Q", {rotated}},
        {"quarter turn clip", "q 0 1 -1 0 300 0 cm 0 0 100 100 re W n 200 0 0 200 0 0 cm /Im Do Q",
         {rect(200, 0, 300, 100)}},
        {"cm with a missing operand", "q 1 0 0 1 50 cm 200 0 0 100 50 50 cm /Im Do Q", {placedRegion}},
        {"cm with a name", "q 1 0 0 1 /X 50 cm " + placed + "Q", {placedRegion}},
        {"page-sized", "q 612 0 0 792 0 0 cm /Im Do Q", {}, true},
        {"faint page-sized", "/Faint gs q 612 0 0 792 0 0 cm /Im Do Q", {}, true},
        {"just below page-sized", "q 612 0 0 633 0 0 cm /Im Do Q", {rect(0, 0, 612, 633)}},
        {"form", "q 1 0 0 1 100 100 cm /Fm Do Q", {rect(100, 100, 200, 180)}},
        {"tilted form clips oddly", "/Tilted Do", {}},
        {"knockout form", "/Knockout Do", {}},
        {"isolated form", "/Isolated Do", {rect(0, 0, 100, 100)}},
        {"form without resources", "/NoResources Do", {}},
        {"missing XObject", "/Nothing Do " + placed, {placedRegion}},
        {"5 x 100", "q 5 0 0 100 0 0 cm /Im Do Q", {}},
        {"10 x 11", "q 10 0 0 11 0 0 cm /Im Do Q", {}},
        {"6 x 12", "q 6 0 0 12 0 0 cm /Im Do Q", {rect(0, 0, 6, 12)}},
        {"inline image", "q 200 0 0 100 50 50 cm BI /W 64 /H 64 /BPC 8 /CS /G ID \x01\x02 EI Q", {}},
    };
    for (const Case &c : cases) {
        // Names the table row in any failure below.
        SCOPED_TRACE(c.name);
        const PagePhotos::Survey s = PagePhotos::survey(surveyPage(c.content));
        EXPECT_EQ(show(s.regions), show(c.regions));
        EXPECT_EQ(s.pageSized, c.pageSized);
        // A positive area means counter-clockwise corners. The mirrored row needs its corners
        // reversed to meet this, since a matrix with a negative determinant turns the unit square
        // clockwise.
        for (const Region &r : s.regions)
            EXPECT_GT(PagePhotos::signedArea(r.corners), 0);
    }
}

// Form 15 draws one image and then itself, so the number of candidates equals the number of levels
// entered.
TEST(PagePhotosSurvey, NestedFormsStopAtTheEighthLevel)
{
    // Each level draws the image and itself again.
    EXPECT_EQ(PagePhotos::candidates(surveyPage("/Deep Do")).size(), 8);
}

// Nothing is put between the copies, so a piece must end in white space of its own.
QByteArray repeated(const QByteArray &piece, int times)
{
    QByteArray out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

TEST(PagePhotosSurvey, Limits)
{
    const QByteArray small = "q 20 0 0 20 100 100 cm /Im Do Q\n";
    // Drawn last, this image serves as a marker: pageSized is true only if the walk got as far as
    // it.
    const QByteArray pageSized = "q 612 0 0 792 0 0 cm /Im Do Q\n";
    // 64 regions at most are returned.
    EXPECT_EQ(PagePhotos::candidates(surveyPage(repeated(small, 300))).size(), PagePhotos::limit);
    // No image is looked at once 256 regions are found.
    EXPECT_TRUE(PagePhotos::survey(surveyPage(repeated(small, 255) + pageSized)).pageSized);
    // One more small image than above, and the marker is no longer reached.
    EXPECT_FALSE(PagePhotos::survey(surveyPage(repeated(small, 256) + pageSized)).pageSized);
    // Nor after the 19,999th XObject drawing, found or not.
    EXPECT_TRUE(PagePhotos::survey(surveyPage(repeated("/Nothing Do ", 19998) + pageSized)).pageSized);
    // With 19,998 missing names before it the marker is drawing 19,999 and is seen; here it is the
    // 20,000th.
    EXPECT_FALSE(PagePhotos::survey(surveyPage(repeated("/Nothing Do ", 19999) + pageSized)).pageSized);
}

TEST(PagePhotosSurvey, OperatorBudgetOverPageAndForms)
{
    // A form of 10,000 operators drawn again and again: the walk ends once the budget is spent and
    // keeps what it found before.
    const QByteArray big = repeated("q Q ", 5000);
    // Two forms fewer than the budget holds leave at least 20,000 operators spare, enough for each
    // Do and the eight operators of the two images on the page.
    const int within = PagePhotos::operatorBudget / 10000 - 2;
    const PagePhotos::Survey before
        = PagePhotos::survey(surveyPage(placed + repeated("/Big Do ", within) + "q 612 0 0 792 0 0 cm /Im Do Q", big));
    EXPECT_TRUE(before.pageSized);
    const PagePhotos::Survey spent
        = PagePhotos::survey(surveyPage(placed + repeated("/Big Do ", within + 3) + "q 612 0 0 792 0 0 cm /Im Do Q", big));
    // within + 3 is one form more than the whole budget holds, so the forms alone use it up before
    // the marker.
    EXPECT_FALSE(spent.pageSized);
    EXPECT_EQ(show(spent.regions), show({placedRegion}));
}

TEST(PagePhotosSurvey, Areas)
{
    EXPECT_EQ(PagePhotos::signedArea({}), 0);
    EXPECT_EQ(PagePhotos::signedArea({{3, 4}}), 0);
    EXPECT_EQ(PagePhotos::signedArea(rect(0, 0, 4, 3)), 12);
    // The same 4 x 3 rectangle taken clockwise: signedArea keeps the sign, area drops it.
    EXPECT_EQ(PagePhotos::signedArea({{0, 0}, {0, 3}, {4, 3}, {4, 0}}), -12);
    EXPECT_EQ(PagePhotos::area({{0, 0}, {0, 3}, {4, 3}, {4, 0}}), 12);
    EXPECT_EQ(Region{}.bounds(), QRectF());
    // x runs from 2 to 9 and y from 1 to 7, which gives a width of 7 and a height of 6.
    EXPECT_EQ((Region{{{5, 1}, {2, 7}, {9, 3}}}).bounds(), QRectF(2, 1, 7, 6));
}

} // namespace
