/*
 * Checks how a point on a page turns into a caret position, a character, a word or a line. The
 * points are in the page's display space, with y running down, while character bounds come in user
 * space, so a helper maps them first. Expected indices come from the text itself or from its known
 * string, in which the line break takes up an index of its own.
 */
#include "ViewTestSupport.h"

#include "../../Sources/Platform/PdfView/TextHits.h"

#include <gtest/gtest.h>

namespace {

PdfPage textPage()
{
    // Built on the first call and shared by the later ones.
    static const PdfDocument doc = PdfDocument::fromBytes(makePdf({textContent({"Hello brave new world", "Second line here"})}));
    return doc.page(0);
}

QRectF shownBounds(const PdfPage &page, int index)
{
    return page.geometry().mapRect(page.text().characterBounds(index), PdfSpace::user, PdfSpace::displayDown);
}

} // namespace

TEST(TextHits, CaretFollowsTheTextAsShown)
{
    // Upright text, and text that runs up a page turned by 90° so that it reads upright.
    for (const PdfPage &page : {textPage(), openFixture("rotated.pdf").page(0)}) {
        const PdfPageText text = page.text();
        // The next line takes the first element, which an empty list does not have.
        ASSERT_FALSE(text.lines().isEmpty());
        const PdfTextRange line = text.lines().first().range;
        for (int i = line.start; i < std::min(line.end(), line.start + 8); ++i) {
            SCOPED_TRACE(i);
            const QRectF r = shownBounds(page, i);
            // In a very narrow box the two quarter points below would nearly coincide and say
            // little about either half.
            if (r.width() < 1)
                continue;
            // The caret goes to whichever side of the character is closer. For a box from 20 to 32
            // the points are 23, giving i, and 29, giving i + 1.
            const QPointF before(r.left() + r.width() / 4, r.center().y());
            const QPointF after(r.right() - r.width() / 4, r.center().y());
            EXPECT_EQ(TextHits::caret(text, page.geometry(), before), i);
            EXPECT_EQ(TextHits::caret(text, page.geometry(), after), i + 1);
            EXPECT_EQ(TextHits::character(text, page.geometry(), before), i);
            EXPECT_TRUE(TextHits::onText(text, page.geometry(), r.center()));
        }
    }
}

TEST(TextHits, WordsLinesAndPointsAwayFromText)
{
    const PdfPage page = textPage();
    const PdfPageText text = page.text();
    const QString &s = text.string();
    ASSERT_EQ(s, QStringLiteral("Hello brave new world\nSecond line here"));
    const PdfPageGeometry g = page.geometry();

    struct Case { int index; const char *word; };
    // Index 20 is the last letter of its word, and 5 is the space between two words, which comes
    // back as a word of its own.
    for (const Case c : {Case{0, "Hello"}, Case{8, "brave"}, Case{20, "world"}, Case{5, " "}, Case{25, "Second"}}) {
        SCOPED_TRACE(c.index);
        const PdfTextRange w = TextHits::word(text, c.index);
        EXPECT_EQ(s.mid(w.start, w.length), QString::fromLatin1(c.word));
    }
    const PdfTextRange line = TextHits::line(text, 9);
    EXPECT_EQ(s.mid(line.start, line.length), QStringLiteral("Hello brave new world"));

    // Below all text: the last line; far to its right: the end of that line.
    const QPointF below(30, 190);
    // The expected index is that of the line break, 21: the caret stops after the last letter and
    // does not pass on to the next line.
    EXPECT_EQ(TextHits::caret(text, g, QPointF(400, 45)), s.indexOf(QStringLiteral("\n")));
    EXPECT_GE(TextHits::character(text, g, below), s.indexOf(QStringLiteral("Second")));
    EXPECT_FALSE(TextHits::onText(text, g, below));
    EXPECT_EQ(TextHits::caret(text, g, QPointF(0, 100)), s.indexOf(QStringLiteral("Second")));
}

TEST(TextHits, PageWithoutText)
{
    const PdfPage page = PdfDocument::fromBytes(makePdf({""})).page(0);
    const PdfPageText text = page.text();
    // The caret still needs a valid position, so it is 0, while a character that does not exist is
    // -1.
    EXPECT_EQ(TextHits::caret(text, page.geometry(), QPointF(10, 10)), 0);
    EXPECT_EQ(TextHits::character(text, page.geometry(), QPointF(10, 10)), -1);
    EXPECT_EQ(TextHits::word(text, 0).length, 0);
}
