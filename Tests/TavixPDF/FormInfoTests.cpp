/*
 * Checks how a PDF's form is classified from its catalog, which notice belongs to a kind or to a
 * count of buttons, and that a wrapper runs its body and returns its value. The form tests build
 * small PDFs in memory, open them with PdfDocument and pass them to FormInfo. Notices are compared
 * word for word, so new wording has to be entered here too.
 */
#include "TestSupport.h"

#include <TavixPDF/FormInfo.h>
#include <TavixPDF/LightAppearance.h>

#include <Pdf/PdfDocument.h>

#include <gtest/gtest.h>

using FormInfo::Kind;

namespace {

// The kind depends on whether /AcroForm is a dictionary and on whether that holds fields, /XFA or
// both. /Fields that is empty or not an array counts as no fields, while /XFA counts by being
// present: /Fields << >> with /XFA null still gives XfaOnly.
TEST(FormInfo, KindFromTheCatalog)
{
    struct Case { QByteArray catalog; QList<QByteArray> extra; Kind kind; };
    // Object 5 is the first extra object of a one-page file.
    const QList<Case> cases = {
        {"", {}, Kind::None},
        {" /AcroForm << /Fields [5 0 R] >>", {"<< /T (a) /FT /Tx >>"}, Kind::AcroForm},
        {" /AcroForm 5 0 R", {"<< /Fields [6 0 R] /XFA 7 0 R >>", "<< /T (a) >>", "<< /Length 0 >>\nstream\n\nendstream"},
         Kind::Hybrid},
        {" /AcroForm << /Fields [] /XFA [(preamble) 5 0 R] >>", {"<< /Length 0 >>\nstream\n\nendstream"}, Kind::XfaOnly},
        {" /AcroForm << /Fields [] >>", {}, Kind::None},
        {" /AcroForm << /XFA (x) >>", {}, Kind::XfaOnly},
        {" /AcroForm << /Fields << >> /XFA null >>", {}, Kind::XfaOnly},
        {" /AcroForm << >>", {}, Kind::None},
        {" /AcroForm [<< /Fields [5 0 R] >>]", {"<< /T (a) >>"}, Kind::None},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormInfo::kind(PdfDocument::fromBytes(TestPdf::pagedFile(1, c.catalog, c.extra))), c.kind)
            << c.catalog.toStdString();
    // Widgets on a page do not make a form without /AcroForm.
    const PdfDocument widgetsOnly = PdfDocument::fromBytes(TestPdf::file({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [10 10 100 30] /P 3 0 R >>",
    }));
    // Proves that the engine finds the widget, so Kind::None below comes from the missing
    // /AcroForm and not from an unread page.
    ASSERT_EQ(widgetsOnly.page(0).widgets().size(), 1);
    EXPECT_EQ(FormInfo::kind(widgetsOnly), Kind::None);
}

TEST(FormInfo, Notices)
{
    // Counts below one give no text, negative ones included.
    EXPECT_EQ(FormInfo::notice(0), std::nullopt);
    EXPECT_EQ(FormInfo::notice(-3), std::nullopt);
    EXPECT_EQ(FormInfo::notice(1),
              QStringLiteral("1 checkbox or radio button was saved as a plain drawing. Lorewick shows the form correctly, "
                             "but other apps may not be able to change or read it. Check the saved file in another app "
                             "before you send it."));
    EXPECT_EQ(FormInfo::notice(2),
              QStringLiteral("2 checkboxes or radio buttons were saved as a plain drawing. Lorewick shows the form "
                             "correctly, but other apps may not be able to change or read them. Check the saved file in "
                             "another app before you send it."));
    EXPECT_EQ(FormInfo::notice(Kind::None), std::nullopt);
    EXPECT_EQ(FormInfo::notice(Kind::AcroForm), std::nullopt);
    EXPECT_EQ(FormInfo::notice(Kind::Hybrid),
              QStringLiteral("This form has an Adobe XFA layer. Lorewick fills the standard fields. Saving a change "
                             "removes the XFA layer, so other apps show what you typed."));
    EXPECT_EQ(FormInfo::notice(Kind::XfaOnly),
              QStringLiteral("This is an Adobe XFA form, which Lorewick cannot show or fill. Open it in Adobe Acrobat."));
}

TEST(LightAppearance, RunsTheBodyOnceAndHandsBackItsValue)
{
    int runs = 0;
    const std::optional<QByteArray> written = inLightAppearance([&] {
        ++runs;
        return std::optional<QByteArray>("%PDF");
    });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(written, QByteArray("%PDF"));
    // An empty result comes back as it is and does not make the body run again: the shared counter
    // goes from 1 to 2.
    EXPECT_EQ(inLightAppearance([&] {
                  ++runs;
                  return std::optional<QByteArray>();
              }),
              std::nullopt);
    EXPECT_EQ(runs, 2);
}

} // namespace
