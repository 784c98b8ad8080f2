/*
 * Checks how widgets are gathered from the pages and how their field data is collected. widgets()
 * goes through the pages and their /Annots, then up the /Parent chain for name, type and flags;
 * states() and acroForm() read the appearance states and the form dictionary. The tests share one
 * set of objects and swap single entries, so a changed object can affect several of them.
 */
#include "TestSupport.h"

#include <TavixPDF/FormRepairWidgets.h>

#include <gtest/gtest.h>

using namespace PDFBytes;
using TestPdf::file;
using TestPdf::parse;

namespace {

// Objects 1..19 of a small form; see the comments for what each one tests.
QList<QByteArray> formObjects()
{
    // The list index plus one is the object number, which the references inside and the tests
    // below rely on.
    return {
        /* 1 */ "<< /Type /Catalog /Pages 2 0 R /AcroForm 10 0 R >>",
        /* 2 */ "<< /Type /Pages /Kids [3 0 R 4 0 R] >>",
        /* 3 */ "<< /Type /Page /Annots [5 0 R 6 0 R << /Subtype /Widget /T (direct) >> 7 0 R 99 0 R 8 0 R] >>",
        /* 4 */ "<< /Type /Page /Annots 9 0 R >>",
        // A widget whose field is two levels up; flags from the nearest node that has them.
        /* 5 */ "<< /Type /Annot /Subtype /Widget /Parent 11 0 R /Rect [0 0 10 /X 20.5]"
                " /AP << /N << /On 12 0 R /Off 12 0 R >> >> >>",
        /* 6 */ "<< /Subtype /Link /Rect [0 0 1 1] >>",
        // Its own /T; a /Parent chain that loops back to it; /Rect and /Ff through references.
        /* 7 */ "<< /Subtype /Widget /T (loop) /Parent 15 0 R /Rect 16 0 R /Ff 17 0 R >>",
        // /T that is a reference: no text, but still the field; its parent is missing.
        /* 8 */ "<< /Subtype /Widget /T 17 0 R /FT 5 /Parent 98 0 R >>",
        /* 9 */ "[18 3 R]",
        /* 10 */ "<< /Fields [13 0 R] >>",
        /* 11 */ "<< /Parent 13 0 R /Ff 65536 /Kids [5 0 R] >>",
        /* 12 */ "<< /Length 0 >>\nstream\n\nendstream",
        /* 13 */ "<< /T (person) /FT /Btn /Parent 14 0 R /Kids [11 0 R] >>",
        /* 14 */ "<< /T <FEFF0066006F0072006D> /FT /Tx /Ff 4 /Kids [13 0 R] >>",
        /* 15 */ "<< /T (top) /Parent 7 0 R /FT /Ch >>",
        /* 16 */ "[1 2 3 4]",
        /* 17 */ "2",
        /* 18 */ "<< /Subtype /Widget /FT /Btn /AP << /N 12 0 R /D << >> >> >>",
        /* 19 */ "<< /N << >> >>",
    };
}

TEST(FormRepairWidgets, Survey)
{
    const Document document(file(formObjects()));
    const QList<FormRepair::Widget> widgets = FormRepair::widgets(document);
    // Page 3 gives 5, 7 and 8: the link, the widget written directly into the array and the
    // missing object 99 are passed over. Page 4 gives 18.
    ASSERT_EQ(widgets.size(), 4);

    const FormRepair::Widget &button = widgets[0];
    EXPECT_EQ(button.page, 0);
    EXPECT_EQ(button.number, 5);
    EXPECT_EQ(button.dict, *document.object(5).value.dict());
    // Neither 5 nor 11 has a /T, so the field is 13, the first node upwards that has one.
    EXPECT_EQ(button.field, 13);
    // The walk goes on above the field to 14, whose /T decodes to "form", and joins the names from
    // the top down.
    EXPECT_EQ(button.name, QStringLiteral("form.person"));
    EXPECT_EQ(button.type, QStringLiteral("Btn"));
    // The flags come from object 11, which is nearer than the /Ff 4 in object 14. In the same way
    // /Btn in 13 wins over /Tx in 14.
    EXPECT_EQ(button.flags, 65536);
    // The stray name /X in the array is skipped, which leaves the four numbers.
    EXPECT_EQ(button.rect, (QList<double>{0, 0, 10, 20.5}));
    EXPECT_TRUE(button.isPushbutton());
    EXPECT_FALSE(button.isCheckboxOrRadio());

    const FormRepair::Widget &loop = widgets[1];
    EXPECT_EQ(loop.number, 7);
    EXPECT_EQ(loop.field, 7);
    // The chain runs 7, 15 and back to 7. It has to stop at a node already seen, or the walk would
    // not end and "loop" would be added again.
    EXPECT_EQ(loop.name, QStringLiteral("top.loop"));
    EXPECT_EQ(loop.type, QStringLiteral("Ch"));
    EXPECT_EQ(loop.flags, 2);
    EXPECT_EQ(loop.rect, (QList<double>{1, 2, 3, 4}));

    const FormRepair::Widget &bare = widgets[2];
    EXPECT_EQ(bare.number, 8);
    // A /T without readable text still marks the field, and the missing parent 98 ends the walk
    // without a failure.
    EXPECT_EQ(bare.field, 8);
    EXPECT_EQ(bare.name, QString());
    EXPECT_EQ(bare.type, std::nullopt); // /FT that is not a name
    EXPECT_EQ(bare.flags, 0);
    EXPECT_TRUE(bare.rect.isEmpty());

    const FormRepair::Widget &checkbox = widgets[3];
    EXPECT_EQ(checkbox.page, 1);
    EXPECT_EQ(checkbox.number, 18);
    // The generation is taken from the reference 18 3 R in object 9.
    EXPECT_EQ(checkbox.generation, 3);
    EXPECT_EQ(checkbox.field, 18);
    EXPECT_TRUE(checkbox.isCheckboxOrRadio());
}

// A missing object behind /Annots, /Rect or /Ff is thrown, unlike a missing annotation or parent,
// which the survey tolerates. A page listed twice is also a failure, naming that page.
TEST(FormRepairWidgets, ReadFailuresThatArePassedOn)
{
    struct Case { const char *what; int object; QByteArray body; Failure failure; };
    const QList<Case> cases = {
        {"/Annots reference", 4, "<< /Type /Page /Annots 97 0 R >>", Failure::badObject(97)},
        {"/Rect reference", 7, "<< /Subtype /Widget /Rect 96 0 R >>", Failure::badObject(96)},
        {"/Ff reference", 11, "<< /Parent 13 0 R /Ff 95 0 R >>", Failure::badObject(95)},
        {"the page list", 2, "<< /Type /Pages /Kids [3 0 R 3 0 R] >>", Failure::badObject(3)},
    };
    for (const Case &c : cases) {
        QList<QByteArray> objects = formObjects();
        objects[c.object - 1] = c.body;
        const Document document(file(objects));
        std::optional<Failure> failure;
        try {
            FormRepair::widgets(document);
        } catch (const Failure &f) {
            failure = f;
        }
        // If nothing was thrown, `failure` is still empty and the comparison fails.
        EXPECT_EQ(failure, c.failure) << c.what;
    }
}

// An empty list and nullopt mean different things: the first is a states dictionary without
// entries, the second is no such dictionary at all, which damaged() counts as damage on a
// checkbox.
TEST(FormRepairWidgets, AppearanceStates)
{
    const Document document(file(formObjects()));
    struct Case { QByteArray widget; std::optional<QStringList> states; };
    const QList<Case> cases = {
        {"<< /AP << /N << /On 12 0 R /Off 12 0 R >> >> >>", QStringList{"On", "Off"}},
        {"<< /AP << /N << >> >> >>", QStringList{}},
        {"<< /AP << /N 12 0 R >> >>", std::nullopt},       // a single drawing
        {"<< /AP << /N 16 0 R >> >>", std::nullopt},       // an array
        {"<< /AP 19 0 R >>", QStringList{}},               // /AP through a reference
        {"<< /AP << /D << /On 1 >> >> >>", std::nullopt},
        {"<< /AP [1] >>", std::nullopt},
        {"<< >>", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormRepair::states(*parse(c.widget).dict(), document), c.states) << c.widget.toStdString();
    EXPECT_THROW(FormRepair::states(*parse("<< /AP << /N 90 0 R >> >>").dict(), document), Failure);
}

TEST(FormRepairWidgets, FormDictionary)
{
    // Replaces the catalog, object 1, and object 10, the usual target of /AcroForm, then looks up
    // the form.
    const auto formOf = [](const QByteArray &catalog, const QByteArray &tenth = "<< /Fields [] >>") {
        QList<QByteArray> objects = formObjects();
        objects[0] = catalog;
        objects[9] = tenth;
        return FormRepair::acroForm(Document(file(objects)));
    };
    auto form = formOf("<< /Pages 2 0 R /AcroForm 10 0 R >>");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->number, 10);
    EXPECT_EQ(form->dict, *parse("<< /Fields [] >>").dict());

    form = formOf("<< /Pages 2 0 R /AcroForm << /NeedAppearances true >> >>");
    ASSERT_TRUE(form);
    // Without a number the form lies inside the catalog, so a change to it means writing the
    // catalog object.
    EXPECT_EQ(form->number, std::nullopt);
    EXPECT_EQ(form->dict, *parse("<< /NeedAppearances true >>").dict());

    EXPECT_FALSE(formOf("<< /Pages 2 0 R >>"));
    EXPECT_FALSE(formOf("<< /Pages 2 0 R /AcroForm 10 0 R >>", "[1]"));
    EXPECT_FALSE(formOf("<< /Pages 2 0 R /AcroForm 5 >>"));
    EXPECT_FALSE(formOf("[1]"));
    // A reference to a missing object is a failure, whereas a value of the wrong type above just
    // means that there is no form.
    EXPECT_THROW(formOf("<< /AcroForm 94 0 R >>"), Failure);
}

} // namespace
