/*
 * Tests how displayed equations are found among the rows of a column and how their numbers are
 * spoken. Most tests place a few formula segments between rows of prose, turn them into rows and
 * look at the row ranges and numbers that come back. The prose sets the column from 50 to 550, so
 * positions in the cases are meant relative to those edges. Many cases come in pairs on either
 * side of a limit, so moving a coordinate by a point can change what is tested.
 */
#include "LayoutFixtures.h"

#include <TavixCore/Equations.h>
#include <TavixCore/ReadingOrder.h>

#include <gtest/gtest.h>

using namespace Layout;

namespace {

const QString text = u"Running text of the paragraph that fills the whole column width"_qs;

TextSegment prosed(double y) { return seg(text, 50, y, 500, 10); }

// The tests below reckon with the fixed values here: a body size of 10 and a pitch of 12.
QList<EquationRows> find(const QList<TextSegment> &segments, const QSet<qsizetype> &taken = {})
{
    return equations(rows(segments, 0), page(0, segments), 10, 12, 0, taken);
}

// Prose above and below a display at y, with rows 12 points apart.
QList<TextSegment> between(const QList<TextSegment> &display, double below = 0)
{
    // By default the closing prose starts 12 below the lowest edge of the display: a row from 140
    // to 150 puts it at 162. Two prose rows come first, so the display begins at row index 2.
    double bottom = 0;
    for (const TextSegment &s : display)
        bottom = std::max(bottom, s.box.maxY());
    return QList<TextSegment>{prosed(100), prosed(112)} + display
        + QList<TextSegment>{prosed(below > 0 ? below : bottom + 12)};
}

// One entry per equation: a single equation numbered 1 and 2 gives "1,2", two equations give "1"
// and "2". An unnumbered one adds an empty string, so an empty list means nothing was found.
QStringList numbersOf(const QList<EquationRows> &found)
{
    QStringList out;
    for (const EquationRows &e : found)
        out.append(e.equation.numbers.join(u','));
    return out;
}

} // namespace

TEST(Equations, NumberedRowAtTheLeftEdge)
{
    // The formula starts flush with the prose at 50, so position alone doesn't mark it as a
    // display. The accepted numbers end exactly at the right edge, as 535 + 15 = 550; the one
    // short of the edge ends at 530.
    const TextSegment formula = seg(u"E = mc2"_qs, 50, 140, 60, 10);
    struct Case { const char *name; QList<TextSegment> row; QStringList numbers; };
    const Case cases[] = {
        {"numbered", {formula, seg(u"(1)"_qs, 535, 140, 15)}, {u"1"_qs}},
        {"without a number", {formula}, {}},
        {"number short of the edge", {formula, seg(u"(1)"_qs, 515, 140, 15)}, {}},
        {"number with a full stop", {formula, seg(u"(12)."_qs, 530, 140, 20)}, {}},
        {"number after a space", {formula, seg(u" (12)"_qs, 530, 140, 20)}, {}},
        {"sub-numbered", {formula, seg(u"(1.12b)"_qs, 520, 140, 30)}, {u"1.12b"_qs}},
        {"four digits", {formula, seg(u"(1234)"_qs, 520, 140, 30)}, {}},
        {"a letter", {formula, seg(u"(A)"_qs, 535, 140, 15)}, {}},
        {"no sign", {seg(u"E mc2"_qs, 50, 140, 60, 10), seg(u"(1)"_qs, 535, 140, 15)}, {}},
        {"operator lead", {seg(u"+ b c"_qs, 50, 140, 60, 10), seg(u"(2)"_qs, 535, 140, 15)}, {u"2"_qs}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(numbersOf(find(between(c.row))), c.numbers) << c.name;

    const auto found = find(between({formula, seg(u"(1)"_qs, 535, 140, 15)}));
    ASSERT_EQ(found.size(), 1);
    // The range is half-open. Formula and number share one row, so it covers row 2 alone.
    EXPECT_EQ(found[0].rows, (IndexRange{2, 3}));
    EXPECT_EQ(found[0].equation.spoken(), u"Equation 1."_qs);
    // The source keeps the number, although it is also listed on its own.
    EXPECT_EQ(found[0].equation.source, u"E = mc2 (1)"_qs);
    EXPECT_EQ(found[0].equation.bodySize, 10);
}

TEST(Equations, CentredRowsNeedASignToBeEquations)
{
    // Each formula spans 250 to 350, centred in the column. Plus and minus alone don't make an
    // equation; a relation or an arrow does. Function names such as "argmax" are let through, but
    // ordinary long words rule a row out even with an equals sign.
    struct Case { QString formula; bool equation; };
    const Case cases[] = {
        {u"x + y"_qs, false}, {u"x \u2264 y"_qs, true}, {u"f: A \u2192 B"_qs, true}, {u"a \u2212 b"_qs, false},
        {u"argmax sinh cosh = 1"_qs, true}, {u"solve the equation system = 1"_qs, false},
    };
    for (const Case &c : cases) {
        const auto found = find(between({seg(c.formula, 250, 140, 100)}));
        EXPECT_EQ(found.size(), c.equation ? 1 : 0) << c.formula.toStdString();
    }
}

TEST(Equations, LargeTypeIsNoCandidateButTallFencesAreIgnored)
{
    // Type of 11.2 against a body of 10 is already too large. The fences are twice the body size,
    // yet the formula between them is still found.
    EXPECT_TRUE(find(between({seg(u"x = y"_qs, 250, 140, 100, 12, 1.12 * 10)})).isEmpty());
    const auto fenced = find(between({seg(u"x = y"_qs, 250, 140, 100), seg(u"("_qs, 240, 136, 8, 20, 20),
                                      seg(u")"_qs, 352, 136, 8, 20, 20)}));
    EXPECT_EQ(fenced.size(), 1);
}

TEST(Equations, NumberOnTheNextRow)
{
    // The formula ends at 150 and the number starts at 155, so they form two rows, and the number
    // has to be taken from the row below.
    const TextSegment formula = seg(u"x = y + z"_qs, 250, 140, 100);
    const TextSegment number = seg(u"(5)"_qs, 535, 155, 15);
    EXPECT_EQ(numbersOf(find(between({formula, number}))), QStringList{u"5"_qs});
    // The number row alone has nothing to show.
    EXPECT_TRUE(find(between({number})).isEmpty());
}

TEST(Equations, NeighbouringNumberedRowsFormOneEquation)
{
    // Row heights 10: a gap of 18 is 1.5 × pitch.
    auto two = [](double gap) {
        return between({seg(u"a = b"_qs, 250, 140, 60), seg(u"(1)"_qs, 535, 140, 15),
                        seg(u"c = d"_qs, 250, 150 + gap, 60), seg(u"(2)"_qs, 535, 150 + gap, 15)});
    };
    // The first row ends at 150 and the second starts at 150 + gap, so 18 still joins and 18.5
    // gives two equations.
    const auto joined = find(two(18));
    ASSERT_EQ(joined.size(), 1);
    EXPECT_EQ(joined[0].equation.spoken(), u"Equations 1 and 2."_qs);
    EXPECT_EQ(numbersOf(find(two(18.5))), (QStringList{u"1"_qs, u"2"_qs}));
}

TEST(Equations, ExplainingRows)
{
    const QList<TextSegment> display{seg(u"y = f(x)"_qs, 250, 140, 80), seg(u"(3)"_qs, 535, 140, 15),
                                     seg(u"where each value \u2208 domain and range"_qs, 200, 152, 250)};
    const auto found = find(between(display));
    ASSERT_EQ(found.size(), 1);
    // The "where" row starts 2 below the numbered one and is taken into the equation, so the range
    // covers rows 2 and 3.
    EXPECT_EQ(found[0].rows, (IndexRange{2, 4}));
    // Too many long words even for an explaining row.
    const QList<TextSegment> wordy{seg(u"y = f(x)"_qs, 250, 140, 80), seg(u"(3)"_qs, 535, 140, 15),
                                   seg(u"where every single value \u2208 some domain that nobody knows"_qs, 200, 152, 300)};
    const auto shorter = find(between(wordy));
    // The numbered row is still found; just the wordy row is left out of its range.
    ASSERT_EQ(shorter.size(), 1);
    EXPECT_EQ(shorter[0].rows, (IndexRange{2, 3}));
}

TEST(Equations, TableVetoForNumberlessBlocks)
{
    // Three rows of two cells, aligned at 200 and 400. The argument replaces the right-hand cell
    // of the middle row.
    auto block = [](const QString &mid) {
        QList<TextSegment> rows;
        for (int i = 0; i < 3; ++i)
            rows += {seg(u"a \u2208 A"_qs, 200, 140 + 12 * i, 40), seg(i == 1 ? mid : u"b \u2208 B"_qs, 400, 140 + 12 * i, 40)};
        return between(rows);
    };
    EXPECT_TRUE(find(block(u"b \u2208 B"_qs)).isEmpty());
    EXPECT_EQ(find(block(u"b = B"_qs)).size(), 0); // one row in three with "=": still a table
}

TEST(Equations, LooseDisplaysNeedClearSpace)
{
    // A formula row indented by 3 em (not enough for a centred candidate), set off by clear
    // space above and below.
    auto display = [](double above, double below) {
        // The prose above ends at 122, so both arguments are the exact gaps around the formula. A
        // gap of 8 on both sides is enough; 7 on either side is not.
        const double y = 122 + above;
        return QList<TextSegment>{prosed(100), prosed(112), seg(u"\u2200x \u2203y"_qs, 80, y, 50)}
            + QList<TextSegment>{prosed(y + 10 + below)};
    };
    EXPECT_EQ(find(display(8, 8)).size(), 1);
    EXPECT_TRUE(find(display(7, 8)).isEmpty());
    EXPECT_TRUE(find(display(8, 7)).isEmpty());
    // At the very first or last row of the leaf.
    EXPECT_TRUE(find({seg(u"\u2200x \u2203y"_qs, 80, 80, 50), prosed(100)}).isEmpty());
    // The gap to the prose is 20, well over the 8 that passed above, so it is the missing row
    // below that decides.
    EXPECT_TRUE(find({prosed(100), seg(u"\u2200x \u2203y"_qs, 80, 130, 50)}).isEmpty());
    // Two loose rows close together are one display.
    const auto pair = find({prosed(100), seg(u"\u2200x \u2203y"_qs, 80, 130, 50), seg(u"x \u2208 A"_qs, 80, 142, 50), prosed(170)});
    ASSERT_EQ(pair.size(), 1);
    // One prose row comes first here, so the pair takes rows 1 and 2.
    EXPECT_EQ(pair[0].rows, (IndexRange{1, 3}));
}

TEST(Equations, NarrowLeavesHaveNone)
{
    // The column is just 120 wide, from 50 to 170. The number ends at its right edge, so the row
    // has the same form as the numbered one accepted in the wide column.
    const QList<TextSegment> narrow{seg(u"Running text"_qs, 50, 100, 120), seg(u"E = mc2"_qs, 50, 112, 40),
                                    seg(u"(1)"_qs, 155, 112, 15), seg(u"More running text"_qs, 50, 124, 120)};
    EXPECT_TRUE(find(narrow).isEmpty());
}

TEST(Equations, TakenRowsAreLeftAlone)
{
    // Index 2 is the formula's row, after the two prose rows. The same display is found when
    // nothing is taken.
    const auto segments = between({seg(u"E = mc2"_qs, 50, 140, 60), seg(u"(1)"_qs, 535, 140, 15)});
    EXPECT_TRUE(find(segments, {2}).isEmpty());
}

TEST(Equations, BoxStaysOnThePage)
{
    // The row spans 0.5 to 10.5 on a page 12 high, so a box with a margin of more than 1.5 would
    // leave the page at both ends unless it is clipped.
    const QList<TextSegment> segments{seg(u"x = 1"_qs, 250, 0.5, 50), seg(u"(1)"_qs, 535, 0.5, 15),
                                      seg(u"Some text that runs the width of the column"_qs, 50, 20, 500)};
    const auto found = equations(rows(segments, 0), page(0, segments, 600, 12), 10, 12, 0, {});
    ASSERT_EQ(found.size(), 1);
    EXPECT_GE(found[0].equation.box.y, 0);
    EXPECT_LE(found[0].equation.box.maxY(), 12);
}

TEST(Equations, SpokenForm)
{
    // Three or more consecutive whole numbers are spoken as a range, with signs kept as written;
    // two are joined by "and". Gaps, dotted numbers and letters force a full list. The last case
    // starts at the largest signed 64-bit integer, where adding one to test for a run would
    // overflow.
    struct Case { QStringList numbers; QString spoken; };
    const Case cases[] = {
        {{}, u"Equation."_qs},
        {{u"3"_qs}, u"Equation 3."_qs},
        {{u"1"_qs, u"2"_qs}, u"Equations 1 and 2."_qs},
        {{u"1"_qs, u"2"_qs, u"3"_qs}, u"Equations 1 to 3."_qs},
        {{u"+7"_qs, u"8"_qs, u"9"_qs}, u"Equations +7 to 9."_qs},
        {{u"-1"_qs, u"0"_qs, u"1"_qs}, u"Equations -1 to 1."_qs},
        {{u"1"_qs, u"3"_qs, u"5"_qs}, u"Equations 1, 3 and 5."_qs},
        {{u"2.1"_qs, u"2.2"_qs, u"2.3"_qs}, u"Equations 2.1, 2.2 and 2.3."_qs},
        {{u"3a"_qs, u"4"_qs, u"5"_qs}, u"Equations 3a, 4 and 5."_qs},
        {{u"9223372036854775807"_qs, u"1"_qs, u"2"_qs}, u"Equations 9223372036854775807, 1 and 2."_qs},
    };
    for (const Case &c : cases)
        EXPECT_EQ((Equation{c.numbers, {}, QString(), 10}).spoken(), c.spoken) << c.spoken.toStdString();
}
