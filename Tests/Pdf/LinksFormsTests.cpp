#include "PdfTestSupport.h"

#include <Pdf/PdfForms.h>
#include <Pdf/PdfLinks.h>

#include <gtest/gtest.h>

namespace {

// Two 200 × 200 pages; page 1 carries one link per way a link can lead somewhere.
PdfDocument linkDocument()
{
    const QList<QByteArray> links = {
        "/Dest [4 0 R /XYZ 30 170 0]",
        "/Dest /chapter",
        "/A << /S /GoTo /D [4 0 R /FitH 100] >>",
        "/A << /S /URI /URI (https://example.org/a) >>",
        "/A << /S /Launch /F (/bin/sh) >>",
        "/A << /S /JavaScript /JS (app.alert\\(1\\)) >>",
        "/A << /S /URI /URI (file:///etc/passwd) >>",
        "/A << /S /GoToR /F (other.pdf) /D [0 /Fit] >>",
        "/Dest [99 0 R /Fit]",
        "/Dest [1 /Fit]",
        "/Dest [2 /Fit]",
        "/Dest [19 0 R /Fit]",
    };
    QList<QByteArray> objects;
    QByteArray refs;
    for (int i = 0; i < links.size(); ++i) {
        objects << "<< /Type /Annot /Subtype /Link /Rect [" + QByteArray::number(20 * i) + " 0 " + QByteArray::number(20 * i + 20)
                + " 20] " + links[i] + " >>";
        refs += QByteArray::number(7 + i) + " 0 R ";
    }
    objects << "<< /Type /Page /MediaBox [0 0 200 200] >>"; // 19: a page outside the page tree
    return PdfDocument::fromBytes(makePdf({"", ""}, "/Dests << /chapter [4 0 R /XYZ null 150 0] >>", "/Annots [" + refs + "]",
                                          objects));
}

} // namespace

TEST(PdfLinks, OnlyDestinationsAndUriActionsLeadAnywhere)
{
    const QList<PdfLink> links = PdfLinks::of(linkDocument().page(0));
    ASSERT_EQ(links.size(), 12);
    struct Expected {
        std::optional<PdfDestination> destination;
        QString uri;
    };
    const Expected expected[] = {
        {PdfDestination{1, QPointF(30, 170)}, {}},
        {PdfDestination{1, QPointF(0, 150)}, {}}, // named; a null left reads as 0
        {PdfDestination{1, QPointF(0, 100)}, {}},
        {std::nullopt, QStringLiteral("https://example.org/a")},
        {std::nullopt, {}}, // launching a program
        {std::nullopt, {}}, // a script
        {std::nullopt, QStringLiteral("file:///etc/passwd")}, // handed over as written; the view refuses it
        {std::nullopt, {}}, // another document
        {std::nullopt, {}}, // an object that does not exist
        {PdfDestination{1, std::nullopt}, {}}, // a page number
        {std::nullopt, {}}, // a page number past the last page
        {std::nullopt, {}}, // a page object outside the page tree
    };
    for (int i = 0; i < links.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(links[i].rect, QRectF(20 * i, 0, 20, 20));
        EXPECT_GT(links[i].objectNumber, 0);
        EXPECT_EQ(links[i].destination, expected[i].destination);
        EXPECT_EQ(links[i].uri, expected[i].uri);
    }
}

TEST(PdfForms, TextFieldValueChangesFieldAndDrawing)
{
    const PdfDocument doc = openFixture("annotations.pdf");
    const PdfPage page = doc.page(0);
    const QList<PdfWidget> widgets = page.widgets();
    ASSERT_EQ(widgets.size(), 2);
    const PdfWidget name = widgets[0], box = widgets[1];

    const std::optional<PdfFieldInfo> info = PdfForms::field(page, name.objectNumber);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->type, PdfWidget::Type::text);
    EXPECT_EQ(info->value, QStringLiteral("Ada Lovelace"));
    EXPECT_FALSE(info->readOnly);
    EXPECT_FALSE(PdfForms::field(page, 999999).has_value());

    const QRectF shown = page.geometry().mapRect(name.rect, PdfSpace::user, PdfSpace::displayDown);
    const QImage before = page.render(rendering(2, shown));
    EXPECT_EQ(PdfForms::setValue(page, name.objectNumber, QStringLiteral("Grace Hopper")), QList<int>{0});
    EXPECT_EQ(page.widgets()[0].value, QStringLiteral("Grace Hopper"));
    EXPECT_NE(page.render(rendering(2, shown)), before);
    // The same value again, a check box, and an object that is no widget change nothing.
    EXPECT_TRUE(PdfForms::setValue(page, name.objectNumber, QStringLiteral("Grace Hopper")).isEmpty());
    EXPECT_TRUE(PdfForms::setValue(page, box.objectNumber, QStringLiteral("Off")).isEmpty());
    EXPECT_TRUE(PdfForms::setValue(page, page.annotations()[0].objectNumber, QStringLiteral("x")).isEmpty());

    // The change is in the document: a full save carries it.
    const PdfDocument saved = PdfDocument::fromBytes(doc.write());
    EXPECT_EQ(saved.page(0).widgets()[0].value, QStringLiteral("Grace Hopper"));
}

TEST(PdfForms, CheckBoxTogglesAndTextFieldsDoNot)
{
    const PdfPage page = openFixture("annotations.pdf").page(0);
    const PdfWidget name = page.widgets()[0], box = page.widgets()[1];
    EXPECT_EQ(box.type, PdfWidget::Type::checkBox);
    EXPECT_EQ(box.value, QStringLiteral("Yes"));
    EXPECT_EQ(PdfForms::toggle(page, box.objectNumber), QList<int>{0});
    EXPECT_EQ(page.widgets()[1].value, QStringLiteral("Off"));
    EXPECT_EQ(PdfForms::toggle(page, box.objectNumber), QList<int>{0});
    EXPECT_EQ(page.widgets()[1].value, QStringLiteral("Yes"));
    EXPECT_TRUE(PdfForms::toggle(page, name.objectNumber).isEmpty());
}
