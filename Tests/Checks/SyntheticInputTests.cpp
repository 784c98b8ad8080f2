#include "Checks/SyntheticInput.h"

#include "PdfView/ViewTestSupport.h"

#include <Pdf/PdfDocument.h>
#include <Pdf/PdfPage.h>

#include <gtest/gtest.h>

TEST(SyntheticInput, ADragInPageSpaceOverAWordOfATurnedPageSelectsIt)
{
    const PdfDocument document = PdfDocument::open(QStringLiteral(LW_FIXTURES "/rotated.pdf"));
    PdfView view;
    showView(view, document, 900, 700);
    const PdfPageText text = document.page(0).text();
    const int at = int(text.string().indexOf(QStringLiteral("stored")));
    ASSERT_GE(at, 0);
    // The page is turned a quarter, so the word runs along y in user space: from the outer half of
    // its first letter to the outer half of its last.
    const QPointF first = text.characterBounds(at).center();
    const QPointF last = text.characterBounds(at + 5).center();
    const QPointF step = (last - first) / 5;
    ASSERT_GT(std::abs(step.y()), std::abs(step.x()));
    SyntheticInput::drag(view, 0, first - step * 0.3, last + step * 0.3);
    EXPECT_EQ(view.text(view.currentSelection()), "stored");

    // The release a check posts goes through the viewport's queue and ends no drag of its own.
    SyntheticInput::postRelease(view, 0, first);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.text(view.currentSelection()), "stored");
}
