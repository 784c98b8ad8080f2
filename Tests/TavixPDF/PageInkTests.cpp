// The page content measure: what the content stream shows and paints, and the stamped-scan test.

#include "PageTextSupport.h"

#include <Pdf/PdfPage.h>
#include <TavixPDF/PageInk.h>
#include <TavixPDF/TextLayerPages.h>

#include <gtest/gtest.h>

using namespace PageTextPdf;

namespace {

PageInk measure(const Page &page, const QList<QByteArray> &objects = {})
{
    return PageInk::measure(open({page}, objects).page(0), PdfMatrix());
}

QList<QPointF> originsOf(const PageInk &ink)
{
    QList<QPointF> origins;
    for (const PageInk::Run &r : ink.runs)
        origins << r.origin;
    return origins;
}

// A form XObject with the given dictionary entries and content.
QByteArray form(const QByteArray &entries, const QByteArray &content)
{
    return stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] " + entries, content);
}

PageInk inkWith(QList<QRectF> images, QList<PageInk::Run> runs, int chars = 2)
{
    PageInk ink;
    ink.images = std::move(images);
    ink.runs = std::move(runs);
    ink.otherChars = chars;
    return ink;
}

PageInk::Run at(double x, double y, bool vertical = false) { return {QPointF(x, y), vertical}; }

} // namespace

// On a 100 × 100 page: which pictures and text runs make a stamped scan.
TEST(PageInk, StampedScanBoundaries)
{
    const QRectF page(0, 0, 100, 100);
    const struct {
        const char *name;
        PageInk ink;
        bool stamped;
    } cases[] = {
        {"text at 3% of the height", inkWith({page}, {at(50, 3)}), true},
        {"text at 50% of the height", inkWith({page}, {at(50, 50)}), false},
        {"text at 7% exactly", inkWith({page}, {at(50, 7)}), true},
        {"text at 93% exactly", inkWith({page}, {at(50, 93)}), true},
        {"text at 92.9%", inkWith({page}, {at(50, 92.9)}), false},
        {"every run must be in the band", inkWith({page}, {at(50, 3), at(50, 50)}), false},
        {"a picture over 90% of the page", inkWith({QRectF(0, 0, 100, 90)}, {at(50, 3)}), true},
        {"a picture over 89% of the page", inkWith({QRectF(0, 0, 100, 89)}, {at(50, 3)}), false},
        {"two halves side by side", inkWith({QRectF(0, 0, 50, 100), QRectF(50, 0, 50, 100)}, {at(50, 3)}), true},
        {"left half and a middle half", inkWith({QRectF(0, 0, 50, 100), QRectF(25, 0, 50, 100)}, {at(50, 3)}),
         false},
        {"a picture larger than the page", inkWith({QRectF(-50, -50, 200, 200)}, {at(50, 3)}), true},
        {"a picture half off the page", inkWith({QRectF(-50, 0, 100, 100), QRectF(0, 0, 50, 100)}, {at(50, 3)}),
         false},
        {"vertical text near the left edge", inkWith({page}, {at(3, 50, true)}), true},
        {"vertical text near the right edge", inkWith({page}, {at(95, 50, true)}), true},
        {"vertical text near the foot only", inkWith({page}, {at(50, 3, true)}), false},
        {"no picture", inkWith({}, {at(50, 3)}), false},
        {"no text runs", inkWith({page}, {}), false},
        {"no characters shown", inkWith({page}, {at(50, 3)}, 0), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.ink.isStampedScan(QSizeF(100, 100)), c.stamped) << c.name;

    PageInk over = inkWith({page}, {at(50, 3)});
    over.overLimit = true;
    EXPECT_FALSE(over.isStampedScan(QSizeF(100, 100)));
    PageInk unsure = inkWith({page}, {at(50, 3)});
    unsure.unsure = true;
    EXPECT_FALSE(unsure.isStampedScan(QSizeF(100, 100)));
    EXPECT_FALSE(inkWith({page}, {at(50, 3)}).isStampedScan(QSizeF(0, 100)));
}

TEST(PageInk, FollowsTheTextAndTransformOperators)
{
    const PageInk ink = measure({"q 2 0 0 2 0 0 cm BT 10 TL 100 300 Td (a) Tj T* (b) Tj 0 -20 TD (c) Tj (d) ' "
                                 "1 2 (e) \" /F1 12 Tf 1 0 0 1 5 6 Tm [(f) -200 (gh)] TJ ET Q Q "
                                 "BT 7 8 Td (ij) Tj ET"});
    const QList<QPointF> expected{{200, 600}, {200, 580}, {200, 540}, {200, 500}, {200, 460}, {10, 12}, {7, 8}};
    EXPECT_EQ(originsOf(ink), expected);
    EXPECT_EQ(ink.otherChars, 10);
    EXPECT_FALSE(ink.own || ink.overLimit || ink.unsure);
    EXPECT_TRUE(ink.images.isEmpty());
}

TEST(PageInk, RecordsPicturesAndVerticalText)
{
    const QByteArray inlineImage = "q 100 0 0 50 10 20 cm BI /W 1 /H 1 /CS /G /BPC 8 ID \x80 EI Q\n";
    const PageInk ink = measure({fullPicture + inlineImage + "BT 0 1 -1 0 30 40 Tm (up) Tj ET", {},
                                 pictureResource(1)},
                                {pictureObject()});
    EXPECT_EQ(ink.images, (QList<QRectF>{QRectF(0, 0, 612, 792), QRectF(10, 20, 100, 50)}));
    ASSERT_EQ(ink.runs.size(), 1);
    EXPECT_EQ(ink.runs[0].origin, QPointF(30, 40));
    EXPECT_TRUE(ink.runs[0].vertical);
}

TEST(PageInk, FormsAddTheirMatrixAndTheOwnLayerCountsApart)
{
    const int first = firstExtraObject(1);
    const QByteArray resources = "/XObject << /Fm0 " + QByteArray::number(first) + " 0 R /Own "
        + QByteArray::number(first + 1) + " 0 R >>";
    const QList<QByteArray> objects{
        form("/Matrix [1 0 0 1 50 50]", "BT 10 10 Td (x) Tj ET"),
        form("/TavixOCR true", "BT 3 Tr 10 10 Td (hidden text) Tj ET"),
    };
    // The outer text matrix survives the form: (z) is shown at the outer text position.
    const PageInk both = measure({"BT 1 2 Td /Fm0 Do /Own Do (z) Tj ET", {}, resources}, objects);
    EXPECT_EQ(originsOf(both), (QList<QPointF>{{60, 60}, {1, 2}}));
    EXPECT_EQ(both.otherChars, 2);
    EXPECT_TRUE(both.own);

    const PageInk ownOnly = measure({"/Own Do", {}, resources}, objects);
    EXPECT_TRUE(ownOnly.own);
    EXPECT_EQ(ownOnly.otherChars, 0);
    EXPECT_TRUE(ownOnly.runs.isEmpty());
}

TEST(PageInk, StopsPast400BytesOfText)
{
    const QByteArray picture = fullPicture;
    const PageInk at400 = measure({"BT (" + QByteArray(400, 'x') + ") Tj ET " + picture, {}, pictureResource(1)},
                                  {pictureObject()});
    EXPECT_EQ(at400.otherChars, 400);
    EXPECT_FALSE(at400.overLimit);
    EXPECT_EQ(at400.images.size(), 1);

    const PageInk at401 = measure({"BT (" + QByteArray(401, 'x') + ") Tj ET " + picture, {}, pictureResource(1)},
                                  {pictureObject()});
    EXPECT_TRUE(at401.overLimit);
    EXPECT_FALSE(at401.unsure);
    EXPECT_TRUE(at401.runs.isEmpty());
    EXPECT_TRUE(at401.images.isEmpty()); // the scan stopped before the picture
}

// Forms nest at most eight deep.
TEST(PageInk, FormsNestedTooDeepMakeTheMeasureUnsure)
{
    auto chain = [](int depth) {
        const int first = firstExtraObject(1);
        QList<QByteArray> objects;
        for (int i = 0; i < depth; ++i) {
            const QByteArray content = i + 1 < depth ? "/Next Do" : "BT (deep) Tj ET";
            const QByteArray next = "/Resources << /XObject << /Next " + QByteArray::number(first + i + 1) + " 0 R >> >>";
            objects << form(i + 1 < depth ? next : QByteArray(), content);
        }
        return measure({"/Next Do", {}, "/XObject << /Next " + QByteArray::number(first) + " 0 R >>"}, objects);
    };
    const PageInk eight = chain(8);
    EXPECT_FALSE(eight.unsure);
    EXPECT_EQ(eight.otherChars, 4);
    EXPECT_TRUE(chain(9).unsure);
}

TEST(PageInk, BrokenContentIsUnsure)
{
    EXPECT_TRUE(measure({"BT (a) Tj ET ] 1 2"}).unsure);
    EXPECT_FALSE(measure({"BT (a) Tj ET Q Q Q"}).unsure);
}

// The probes work in display space: on the rotated fixture (/Rotate 90) the title starts at
// (100, 100) in user space and reads upright once the page is turned.
TEST(PageInk, RotatedPagesAreMeasuredInDisplaySpace)
{
    const PdfPage page = PdfDocument::open(fixture("rotated.pdf")).page(0);
    const PageInk ink = PageInk::measure(page, TextLayer::displayTransform(page));
    ASSERT_EQ(ink.runs.size(), 2);
    const QPointF expected = page.geometry().map(QPointF(100, 100), PdfSpace::user, PdfSpace::displayUp);
    EXPECT_NEAR(ink.runs[0].origin.x(), expected.x(), 1e-9);
    EXPECT_NEAR(ink.runs[0].origin.y(), expected.y(), 1e-9);
    EXPECT_FALSE(ink.runs[0].vertical);
    // 100 - 18 points above the crop box's foot in user space is 100 - 18 from the left once turned.
    EXPECT_NEAR(expected.x(), 82, 1e-9);
    EXPECT_EQ(TextLayer::displaySize(page), QSizeF(756, 540));
}
