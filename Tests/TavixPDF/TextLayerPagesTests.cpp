// The page tests: pictures without text, blank pages, and which pages need a text layer.

#include "PageTextSupport.h"

#include <Pdf/PdfPage.h>
#include <TavixPDF/TextLayerPages.h>

#include <gtest/gtest.h>

using namespace PageTextPdf;
using TextLayer::PictureText;

namespace {

PdfPage pageOf(const Page &page, const QList<QByteArray> &objects = {}) { return open({page}, objects).page(0); }

QByteArray form(const QByteArray &entries, const QByteArray &content)
{
    return stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] " + entries, content);
}

// TJ of `count` letters 0.3 em apart near the foot of the page: the engine reads a space between
// every two, so the page text has 2 × count − 1 characters for `count` string bytes.
QByteArray spacedRun(int count, const QByteArray &last = {})
{
    QByteArray items;
    for (int i = 0; i < count; ++i)
        items += "(a) -300 ";
    return "BT /F1 1 Tf 20 20 Td [" + items + "(" + last + ")] TJ ET\n";
}

} // namespace

TEST(TextLayerPages, PaintsNothing)
{
    const struct {
        QByteArray content;
        bool nothing;
    } cases[] = {
        {"", true},
        {"q 1 0 0 RG 0.5 g 2 w Q", true},
        {"0 0 10 10 re n", true},   // a path that is only a clip or nothing
        {"0 0 10 10 re f", false},
        {"0 0 10 10 re S", false},
        {"BT /F1 9 Tf (x) Tj ET", false},
        {"BT /F1 9 Tf [(x)] TJ ET", false},
        {"/Sh0 sh", false},
        {"/Im0 Do", false},         // any XObject, even one that cannot be found
        {"q Q ] 1", false},         // the scan fails
    };
    for (const auto &c : cases)
        EXPECT_EQ(TextLayer::paintsNothing(pageOf({c.content})), c.nothing) << c.content.constData();
}

TEST(TextLayerPages, PictureText)
{
    const int first = firstExtraObject(1);
    const QByteArray resources = "/XObject << /Im0 " + QByteArray::number(first) + " 0 R /Own "
        + QByteArray::number(first + 1) + " 0 R >>";
    const QList<QByteArray> objects{pictureObject(), form("/TavixOCR true", "BT /F1 9 Tf 72 400 Td (found) Tj ET")};
    const QByteArray pageNumber = text("F1", 9, 300, 20, "17");
    const struct {
        const char *name;
        QByteArray content;
        PictureText expected;
    } cases[] = {
        {"a scan with its page number", fullPicture + pageNumber, PictureText::stamped(false)},
        {"a scan with text mid-page", fullPicture + text("F1", 9, 300, 400, "17"), {PictureText::Kind::text}},
        {"a scan with the own layer and a page number", fullPicture + "/Own Do " + pageNumber,
         PictureText::stamped(true)},
        {"a scan with only the own layer", fullPicture + "/Own Do", {PictureText::Kind::ownLayer}},
        {"text without pictures", pageNumber, {PictureText::Kind::text}},
        {"a scan without any text", fullPicture, {PictureText::Kind::text}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TextLayer::pictureText(pageOf({c.content, {}, resources}, objects)), c.expected) << c.name;
}

TEST(TextLayerPages, DrawsTextAndOnlyOwnText)
{
    const int first = firstExtraObject(1);
    const QByteArray resources = "/XObject << /Own " + QByteArray::number(first) + " 0 R >>";
    const QList<QByteArray> objects{form("/TavixOCR true", "BT /F1 9 Tf 72 400 Td (found) Tj ET")};
    const PdfPage own = pageOf({"/Own Do", {}, resources}, objects);
    EXPECT_TRUE(TextLayer::drawsText(own));
    EXPECT_TRUE(TextLayer::hasOnlyOwnText(own));
    const PdfPage both = pageOf({"/Own Do " + text("F1", 9, 72, 72, "more"), {}, resources}, objects);
    EXPECT_TRUE(TextLayer::drawsText(both));
    EXPECT_FALSE(TextLayer::hasOnlyOwnText(both));
    const PdfPage none = pageOf({"0 0 10 10 re f"});
    EXPECT_FALSE(TextLayer::drawsText(none));
    EXPECT_FALSE(TextLayer::hasOnlyOwnText(none));
}

TEST(TextLayerPages, PagesNeedingText)
{
    constexpr int pageCount = 9;
    const int first = firstExtraObject(pageCount);
    const QByteArray resources = "/XObject << /Im0 " + QByteArray::number(first) + " 0 R /Own "
        + QByteArray::number(first + 1) + " 0 R >>";
    // Text that only an annotation shows, over a picture.
    const QByteArray freeText = "/Annots [<< /Type /Annot /Subtype /FreeText /Rect [72 600 300 620] /Contents (Note) "
                                "/DA (/Helv 12 Tf 0 g) /AP << /N "
        + QByteArray::number(first + 2) + " 0 R >> >>]";
    const QList<QByteArray> objects{
        pictureObject(),
        form("/TavixOCR true", "BT /F1 9 Tf 72 400 Td (found) Tj ET"),
        stream("/Type /XObject /Subtype /Form /BBox [0 0 228 20] /Resources << /Font << /Helv << /Type /Font "
               "/Subtype /Type1 /BaseFont /Helvetica >> >> >>",
               "BT /Helv 12 Tf 2 5 Td (Note) Tj ET"),
    };
    const QByteArray pageNumber = text("F1", 9, 300, 20, "17");
    const QList<Page> pages{
        {text("F1", 12, 72, 700, "A page of text")},            // 0: text
        {fullPicture, {}, resources},                           // 1: a picture without text
        {"q Q"},                                                // 2: blank
        {text("F1", 12, 72, 700, "     ")},                     // 3: only white space, but it paints
        {fullPicture + pageNumber, {}, resources},              // 4: a stamped scan
        {fullPicture + "/Own Do " + pageNumber, {}, resources}, // 5: a stamped scan already layered
        {fullPicture + "/Own Do", {}, resources},               // 6: only the own layer
        {fullPicture, {}, resources, freeText},                 // 7: text from an annotation only
        {fullPicture + spacedRun(199, "b "), {}, resources},   // 8: a stamped scan of 400 characters
    };
    EXPECT_EQ(TextLayer::pagesNeedingText(open(pages, objects)), (QList<int>{1, 3, 4, 7, 8}));

    // 401 characters (201 string bytes) are taken as text without looking further.
    const QList<Page> longer{{fullPicture + spacedRun(201), {}, pictureResource(1)}};
    EXPECT_TRUE(TextLayer::pagesNeedingText(open(longer, {pictureObject()})).isEmpty());
}
