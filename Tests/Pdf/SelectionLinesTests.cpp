// A selection split into its lines: page, range, bounds and text of each.
#include "PdfTestSupport.h"

#include <Pdf/PdfFailure.h>
#include <Pdf/PdfViewSelection.h>

#include <gtest/gtest.h>

TEST(PdfViewSelection, SplitsIntoLinesInOrder)
{
    const PdfDocument doc = openFixture("one-column.pdf");
    const PdfPageText text = doc.page(0).text();
    const QString heading = QStringLiteral("Notes on a Quiet Harbour");
    ASSERT_TRUE(text.string().startsWith(heading + u'\n' + QStringLiteral("Small harbours")));
    // From the heading's second word into the second line, then a part that is only a line break.
    const int second = int(heading.size()) + 1;
    const PdfViewSelection selection{{{0, {6, second + 5 - 6}}, {0, {int(heading.size()), 1}}}};
    const QList<PdfViewSelection::Line> lines = selection.lines(doc);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].text, QStringLiteral("on a Quiet Harbour"));
    EXPECT_EQ(lines[0].range, (PdfTextRange{6, int(heading.size()) - 6}));
    EXPECT_EQ(lines[1].text, QStringLiteral("Small"));
    EXPECT_EQ(lines[1].range, (PdfTextRange{second, 5}));
    for (const PdfViewSelection::Line &line : lines) {
        EXPECT_EQ(line.page, 0);
        EXPECT_EQ(line.bounds, text.bounds(line.range));
    }
    // Page space, y up: the second line lies below the first, and starts left of it.
    EXPECT_LT(lines[1].bounds.bottom(), lines[0].bounds.top());
    EXPECT_LT(lines[1].bounds.left(), lines[0].bounds.left());
    EXPECT_GT(lines[0].bounds.height(), 10);
    EXPECT_TRUE(PdfViewSelection{}.lines(doc).isEmpty());
    const PdfViewSelection elsewhere{{{3, {0, 4}}}};
    EXPECT_THROW(elsewhere.lines(doc), PdfFailure);
}

TEST(PdfViewSelection, LinesOfTwoPagesAndOfATurnedPage)
{
    const PdfDocument article = openFixture("article.pdf");
    const QString firstPage = article.page(0).text().string();
    const PdfViewSelection twoPages{{{0, {int(firstPage.size()) - 3, 3}}, {1, {0, 4}}}};
    const QList<PdfViewSelection::Line> lines = twoPages.lines(article);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].page, 0);
    EXPECT_EQ(lines[0].text, firstPage.right(3));
    EXPECT_EQ(lines[1].page, 1);
    EXPECT_EQ(lines[1].text, article.page(1).text().string().left(4));

    // Text running up the page: its line is tall and narrow in page space.
    const PdfDocument rotated = openFixture("rotated.pdf");
    const PdfViewSelection up{{{0, {0, 7}}}};
    const QList<PdfViewSelection::Line> turned = up.lines(rotated);
    ASSERT_EQ(turned.size(), 1);
    EXPECT_EQ(turned[0].text, QStringLiteral("Rotated"));
    EXPECT_GT(turned[0].bounds.height(), 2 * turned[0].bounds.width());
}
