/*
 * Checks how a page range typed by the user becomes a list of page numbers, and how page texts are
 * joined under marker lines. parse() takes the range and the page count and returns sorted pages
 * without repeats, or nullopt for a range it refuses. block() takes the pages and the function
 * that writes their marker, so open and earlier share one layout.
 */
#include <TavixClaude/PageMarkers.h>

#include "QtPrinting.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

// Both ends are included, and a first page above the last gives an empty list.
QList<qint64> span(qint64 first, qint64 last)
{
    QList<qint64> pages;
    for (qint64 page = first; page <= last; ++page)
        pages.append(page);
    return pages;
}

TEST(PageMarkers, RangesOfATwelvePagePdf)
{
    const struct {
        QString range;
        // A range is cut at the last page, so 10-99 gives 10 to 12, but 13-20 has nothing left and
        // is refused. Empty pieces between commas are skipped.
        std::optional<QList<qint64>> pages;
    } cases[] = {
        {u""_s, span(1, 12)},
        {u" \t"_s, span(1, 12)},
        {u"  all  "_s, span(1, 12)},
        {u"\u00A0ALL\u2003"_s, span(1, 12)}, // space separators are trimmed
        {u"aLl"_s, span(1, 12)},
        {u"3"_s, QList<qint64>{3}},
        {u"3-5"_s, QList<qint64>{3, 4, 5}},
        {u"3 \u2013 5"_s, QList<qint64>{3, 4, 5}},
        {u"10-99"_s, QList<qint64>{10, 11, 12}},
        {u"12"_s, QList<qint64>{12}},
        {u"12-12"_s, QList<qint64>{12}},
        {u"8, 1-5"_s, QList<qint64>{1, 2, 3, 4, 5, 8}},
        {u"1-5, 3-8"_s, span(1, 8)},
        {u"3,3,3"_s, QList<qint64>{3}},
        {u",3,,5,"_s, QList<qint64>{3, 5}},
        {u"+2"_s, QList<qint64>{2}},
        {u"+2-+4"_s, QList<qint64>{2, 3, 4}},
        {u"\t4 ,\t6\t"_s, QList<qint64>{4, 6}},
        {u"13"_s, std::nullopt},
        {u"13-20"_s, std::nullopt},
        {u"0"_s, std::nullopt},
        {u"0-3"_s, std::nullopt},
        {u"5-3"_s, std::nullopt},
        {u"3-"_s, std::nullopt},
        {u"-3"_s, std::nullopt},
        {u"1-2-3"_s, std::nullopt},
        {u"x"_s, std::nullopt},
        {u"1 2"_s, std::nullopt},
        {u"1;2"_s, std::nullopt},
        {u"1, x"_s, std::nullopt},          // one malformed piece spoils the range
        {u"++2"_s, std::nullopt},
        {u"2.0"_s, std::nullopt},
        {u"\u0663"_s, std::nullopt},        // Arabic-Indic three is not a decimal integer here
        {u"99999999999999999999"_s, std::nullopt},
        {u"3\n"_s, std::nullopt},           // line breaks are never trimmed
        {u"\n3"_s, std::nullopt},
        {u"3,\n5"_s, std::nullopt},
        {u"all\n"_s, std::nullopt},
        {u"3-\n5"_s, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PageMarkers::parse(c.range, 12), c.pages) << '"' << c.range.toStdString() << '"';
}

// Asking for all pages of an empty document succeeds with an empty list, while naming a page is
// refused. Callers can thus tell the two apart, and a negative count behaves like 0.
TEST(PageMarkers, RangesOfAnEmptyPdf)
{
    EXPECT_EQ(PageMarkers::parse(u"", 0), QList<qint64>{});
    EXPECT_EQ(PageMarkers::parse(u"all", 0), QList<qint64>{});
    EXPECT_EQ(PageMarkers::parse(u"", -1), QList<qint64>{});
    EXPECT_EQ(PageMarkers::parse(u"1", 0), std::nullopt);
    EXPECT_EQ(PageMarkers::parse(u"1-3", 0), std::nullopt);
}

TEST(PageMarkers, MarkerLines)
{
    EXPECT_EQ(PageMarkers::open(12), u"=== TAVIX PAGE 12 ==="_s);
    EXPECT_EQ(PageMarkers::open(1234567), u"=== TAVIX PAGE 1234567 ==="_s); // no grouping
    EXPECT_EQ(PageMarkers::earlier(3), u"=== EARLIER PAGE 3 ==="_s);
}

TEST(PageMarkers, BlockLeavesOutBlankPagesAndKeepsTextUntrimmed)
{
    // A page of white space loses its marker as well as its text. The blocks are separated by an
    // empty line, so page 5, whose text already ends in a line feed, is followed by three.
    const struct {
        QList<PageText> pages;
        QString block;
    } cases[] = {
        {{{1, u""_s}, {2, u"  "_s}, {3, u"\n"_s}}, u""_s},
        {{{1, u""_s}, {2, u"  "_s}, {3, u"\n"_s}, {4, u"Text"_s}}, u"=== TAVIX PAGE 4 ===\nText"_s},
        {{{5, u" a \n"_s}, {6, u"\u2029\t\u3000"_s}, {2, u"b"_s}},
         u"=== TAVIX PAGE 5 ===\n a \n\n\n=== TAVIX PAGE 2 ===\nb"_s}, // given order, untrimmed
    };
    for (const auto &c : cases)
        EXPECT_EQ(PageMarkers::block(c.pages, PageMarkers::open), c.block);
    // Passing the other marker function changes the heading lines and nothing else.
    EXPECT_EQ(PageMarkers::block({{7, u"x"_s}, {8, u"y"_s}}, PageMarkers::earlier),
              u"=== EARLIER PAGE 7 ===\nx\n\n=== EARLIER PAGE 8 ===\ny"_s);
}

} // namespace
