#include "LayoutFixtures.h"

#include <TavixCore/PageMeasures.h>

#include <gtest/gtest.h>

using namespace Layout;

TEST(PageMeasures, BodySizeIsTheSizeWithMostCharacters)
{
    struct Case { const char *name; QList<TextSegment> segments; double body; };
    const Case cases[] = {
        {"bins to half points", {seg(u"abc"_qs, 0, 0, 9, 10, 10.2), seg(u"de"_qs, 0, 20, 9, 10, 11.9)}, 10.0},
        {"equal weights: larger bin", {seg(u"ab"_qs, 0, 0, 9, 10, 10), seg(u"cd"_qs, 0, 20, 9, 10, 12)}, 12.0},
        {"a quarter rounds up", {seg(u"abc"_qs, 0, 0, 9, 10, 10.25)}, 10.5},
        {"characters, not code units",
         {seg(u"e\u0301e\u0301e\u0301"_qs, 0, 0, 9, 10, 9), seg(u"abcd"_qs, 0, 20, 9, 10, 11)}, 11.0},
        {"empty texts: the largest size present", {seg(QString(), 0, 0, 9, 10, 9), seg(QString(), 0, 20, 9, 10, 14)}, 14.0},
        {"no segments", {}, 10.0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bodySize({page(0, c.segments)}), c.body) << c.name;
    EXPECT_EQ(bodySize({}), 10.0);
}

TEST(PageMeasures, LinePitchIsTheUpperMedianOfBodyLineSteps)
{
    auto lines = [](QList<double> ys, double x2 = 50, double size = 10) {
        QList<TextSegment> out;
        for (qsizetype i = 0; i < ys.size(); ++i)
            out.append(seg(u"line"_qs, i == ys.size() - 1 ? x2 : 50, ys[i], 200, 10, size));
        return out;
    };
    struct Case { const char *name; QList<PageInput> pages; double pitch; };
    const Case cases[] = {
        {"steady steps", {page(0, lines({100, 112, 124}))}, 12},
        {"upper median of an even count", {page(0, lines({100, 110, 121, 134, 148}))}, 13},
        {"exactly 0.7 body is not kept", {page(0, lines({100, 107}))}, 12},
        {"exactly 2.2 body is not kept", {page(0, lines({100, 122}))}, 12},
        {"just inside both bounds", {page(0, lines({100, 107.5})), page(1, lines({100, 121.5}))}, 21.5},
        {"40 points apart sideways", {page(0, lines({100, 112}, 90))}, 12.0},
        {"same line", {page(0, lines({100, 100}))}, 12},
        {"other sizes are ignored", {page(0, lines({100, 115}, 50, 14))}, 12},
        {"pairs stay within a page", {page(0, lines({100})), page(1, lines({109}))}, 12},
    };
    for (const Case &c : cases)
        EXPECT_EQ(linePitch(c.pages, 10), c.pitch) << c.name;
    // Unsorted input is sorted by top edge first.
    EXPECT_EQ(linePitch({page(0, {seg(u"b"_qs, 50, 115, 9), seg(u"a"_qs, 50, 100, 9), seg(u"c"_qs, 50, 130, 9)})}, 10), 15);
}

TEST(PageMeasures, PageTopIsTheLowestRemovedUpperSegment)
{
    const TextSegment head = seg(u"Running head"_qs, 50, 30, 200, 10);     // bottom 40
    const TextSegment number = seg(u"12"_qs, 500, 40, 12, 12);            // bottom 52
    const TextSegment body = seg(u"Body text"_qs, 50, 100, 400, 10);
    const TextSegment folio = seg(u"13"_qs, 300, 760, 12, 10);
    EXPECT_EQ(pageTop(page(0, {head, number, body}), page(0, {body})), 52);
    EXPECT_EQ(pageTop(page(0, {body, folio}), page(0, {body})), 0);
    EXPECT_EQ(pageTop(page(0, {body}), page(0, {body})), 0);
    // A removed segment that shares its top with a kept one does not count.
    EXPECT_EQ(pageTop(page(0, {seg(u"x"_qs, 50, 100, 9, 30), body}), page(0, {body})), 0);
}
