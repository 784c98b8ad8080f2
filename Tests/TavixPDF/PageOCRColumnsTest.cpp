// Column gutters, reading order by columns, the clear margin along gutters and font sizes: pure
// functions over segments.

#include <TavixCore/LayoutAnalyzer.h>
#include <TavixPDF/PageOCR.h>

#include <gtest/gtest.h>

namespace {

TextSegment seg(const QString &text, double x, double y, double width, double height = 10, double size = 10)
{
    return {text, {x, y, width, height}, size};
}

// rows segments in a column from x to x + width, one every 20 units from y = 100.
QList<TextSegment> column(const QString &name, double x, double width, int rows, const QString &filler = {})
{
    QList<TextSegment> out;
    for (int r = 0; r < rows; ++r)
        out.append(seg(QStringLiteral("%1%2%3").arg(name).arg(r).arg(filler), x, 100 + 20 * r, width));
    return out;
}

QStringList texts(const QList<TextSegment> &segments)
{
    QStringList out;
    for (const TextSegment &s : segments)
        out.append(s.text);
    return out;
}

TEST(PageOCRGutters, LieInLowRunsOfTheMiddleOfThePage)
{
    const struct {
        const char *name;
        QList<TextSegment> segments;
        QList<double> gutters;
    } cases[] = {
        {"two columns", column("L", 72, 224, 8) + column("R", 316, 224, 8), {306}},
        {"peak below 8", column("L", 72, 224, 7) + column("R", 316, 224, 7), {}},
        {"a run starting at bin 40 counts from 40", column("L", 0, 122.9, 8) + column("R", 183, 417, 8), {153}},
        {"a blank strip in the left fifth", column("L", 10, 80, 8) + column("R", 115, 485, 8), {}},
        {"a run still open at bin 159", column("L", 0, 400, 8), {}},
        {"no segments", {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PageOCR::gutters(c.segments, 612), c.gutters);
    }
}

TEST(PageOCROrdered, ReadsColumnByColumnAndPutsSpanningLinesBetweenTheBlocks)
{
    QList<TextSegment> segments = column("R", 316, 224, 8) + column("L", 72, 224, 8);
    segments.append(seg("Span", 72, 270, 468));
    segments.append(seg("L8", 72, 300, 224));
    segments.append(seg("R8", 316, 300, 224));
    segments.append(seg("Title", 72, 60, 468));
    ASSERT_EQ(PageOCR::gutters(segments, 612), QList<double>{306});

    EXPECT_EQ(texts(PageOCR::ordered(segments, 612)),
              (QStringList{"Title", "L0", "L1", "L2", "L3", "L4", "L5", "L6", "L7", "R0", "R1", "R2", "R3", "R4", "R5",
                           "R6", "R7", "Span", "L8", "R8"}));
}

TEST(PageOCROrdered, LeavesAPageWithoutGuttersToTheLayoutAnalyser)
{
    const QList<TextSegment> segments = column("L", 72, 224, 7) + column("R", 316, 224, 7);
    EXPECT_EQ(PageOCR::ordered(segments, 612), LayoutAnalyzer::order(segments));
}

TEST(PageOCRCleared, KeepsAMarginOnBothSidesOfEveryGutter)
{
    const QString filler = QStringLiteral(" and more words here");
    QList<TextSegment> segments = column("L", 72, 232, 10, filler) + column("R", 308, 232, 10, filler);
    segments.append(seg("tiny", 303, 400, 2));
    segments.append(seg("A heading that spans both columns", 72, 60, 468));
    ASSERT_EQ(PageOCR::gutters(segments, 612), QList<double>{306});

    const QList<TextSegment> cleared = PageOCR::cleared(segments, 612);
    ASSERT_EQ(cleared.size(), segments.size());
    const double m = 10 * 0.7 * 0.5 + 1;
    for (qsizetype i = 0; i < 10; ++i) {
        EXPECT_EQ(cleared[i].box, (Box{72, segments[i].box.y, 306 - m - 72, 10}));
        EXPECT_EQ(cleared[10 + i].box, (Box{306 + m, segments[10 + i].box.y, 540 - 306 - m, 10}));
        EXPECT_EQ(cleared[i].text, segments[i].text);
    }
    EXPECT_EQ(cleared[20].box, (Box{303, 400, 1, 10})) << "a box inside the margin keeps a width of 1";
    EXPECT_EQ(cleared[21], segments[21]) << "a box that spans the gutter is left alone";

    QList<TextSegment> shortOnly = column("L", 72, 232, 10) + column("R", 308, 232, 10);
    EXPECT_EQ(PageOCR::cleared(shortOnly, 612), shortOnly) << "no long segments, no clearing";
}

TEST(PageOCRSized, SettlesFontSizesOnTheMedianOfTheLongLines)
{
    const QString longText = QStringLiteral("abcdefghijklmnopqrstu"); // 21 characters
    // Estimated size: width / characters × 2.2 = 11 for the long lines.
    QList<TextSegment> segments{
        seg(longText, 0, 0, 105, 12, 12),
        seg(longText, 0, 20, 105, 12, 12),
        seg(longText, 0, 40, 105, 12, 12),
        seg("seven.7", 0, 60, 400, 30, 30),          // fewer than 8 characters: the median, however wide
        seg("ten chars!", 0, 100, 50, 20, 20),        // near the median: its size, and a box as tall as the median
        seg("ten chars!", 0, 130, 10 * 20 / 2.2, 9, 9), // far from the median: its own estimate
        seg("ten chars!", 0, 150, 10 * 14.3 / 2.2, 9, 9), // 2 × 14.3 = 28.6 rounds to 29
    };
    const QList<TextSegment> sized = PageOCR::sized(segments);
    EXPECT_EQ(sized[0].fontSize, 11);
    EXPECT_EQ(sized[0].box, segments[0].box);
    EXPECT_EQ(sized[3].fontSize, 11);
    EXPECT_EQ(sized[3].box, (Box{0, 60 + 9, 400, 12}));
    EXPECT_EQ(sized[4].fontSize, 11);
    EXPECT_EQ(sized[4].box, (Box{0, 104, 50, 12}));
    EXPECT_EQ(sized[5].fontSize, 20);
    EXPECT_EQ(sized[5].box, segments[5].box);
    EXPECT_EQ(sized[6].fontSize, 14.5);

    const QList<TextSegment> shortOnly{seg("short line", 0, 0, 100, 14, 14), seg("another", 0, 20, 300, 9, 9)};
    EXPECT_EQ(PageOCR::sized(shortOnly), shortOnly) << "without long lines every size stays its box height";
}

} // namespace
