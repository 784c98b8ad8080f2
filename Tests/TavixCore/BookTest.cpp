/*
 * Pins down the value types of the book model: which page an offset in a block falls on, how boxes
 * join, what equality means, and how a book filters its blocks by kind. The values are built by
 * hand and no layout analysis runs, so a failure here points at the model and not at the analyser.
 * Plain paragraphs come from one helper that fixes kind and text, so two of them can differ just
 * in page and turns.
 */
#include <TavixCore/Book.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

Block paragraphOn(qint64 page, QList<PageTurn> turns = {})
{
    return Block{BlockKind::paragraph(), u"text"_qs, page, std::move(turns)};
}

} // namespace

TEST(BookModel, PageAtFollowsTheLastTurnAtOrBeforeTheOffset)
{
    // With no turns the block's own page answers for offsets before the start and past the end of
    // the text.
    EXPECT_EQ(paragraphOn(3).pageAt(-5), 3);
    EXPECT_EQ(paragraphOn(3).pageAt(1000), 3);

    // A turn's own offset already belongs to the new page: 9 is still on page 3, 10 is on page 4.
    const Block block = paragraphOn(3, {{10, 4}, {25, 5}});
    struct Case { qint64 offset; qint64 page; };
    for (const Case c : {Case{-1, 3}, {0, 3}, {9, 3}, {10, 4}, {24, 4}, {25, 5}, {400, 5}})
        EXPECT_EQ(block.pageAt(c.offset), c.page) << c.offset;

    // Two turns at one offset: the later one wins.
    EXPECT_EQ(paragraphOn(3, {{10, 4}, {10, 7}}).pageAt(10), 7);
}

TEST(BookModel, BoxGeometry)
{
    const Box box{10, 20, 30, 40};
    EXPECT_EQ(box.united(box), box);
    // A box without size still counts as a point: the right edge moves from 40 to 100 and the top
    // from 20 to 5, which gives 90 by 55.
    EXPECT_EQ(box.united(Box{100, 5, 0, 0}), (Box{10, 5, 90, 55}));
    EXPECT_EQ((Box{1, 7, 5, 0}).midY(), 7);
    EXPECT_EQ(box.maxX(), 40);
    EXPECT_EQ(box.maxY(), 60);
}

TEST(BookModel, EqualityIsByValue)
{
    // Reals numerically: -0 equals +0, NaN equals nothing.
    EXPECT_EQ((Box{-0.0, 0, 1, 1}), (Box{0.0, 0, 1, 1}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE((Box{nan, 0, 1, 1}), (Box{nan, 0, 1, 1}));

    // Strings by canonical equivalence.
    EXPECT_EQ((TextSegment{u"caf\u00E9"_qs, {}, 10}), (TextSegment{u"cafe\u0301"_qs, {}, 10}));
    EXPECT_NE((TextSegment{u"cafe"_qs, {}, 10}), (TextSegment{u"cafe"_qs, {}, 11}));

    // A missing caption differs from a given one, even when the rows match.
    EXPECT_NE((Table{u"Table 1"_qs, {{u"a"_qs}}}), (Table{std::nullopt, {{u"a"_qs}}}));
    EXPECT_EQ((Table{std::nullopt, {{u"\u00C5"_qs}}}), (Table{std::nullopt, {{u"A\u030A"_qs}}}));
    EXPECT_NE(paragraphOn(1, {{3, 2}}), paragraphOn(1, {{3, 4}}));
    EXPECT_NE(paragraphOn(1), paragraphOn(1, {{3, 2}}));
    EXPECT_NE(BlockKind::heading(1), BlockKind::heading(2));
    EXPECT_NE(BlockKind::paragraph(), BlockKind::footnote());
    EXPECT_EQ((Book{std::nullopt, {}}), Book{});
    EXPECT_NE((Book{u"T"_qs, {}}), Book{});
}

TEST(BookModel, KindFiltersKeepBlockOrder)
{
    const Table table{std::nullopt, {{u"1"_qs, u"2"_qs}}};
    const Figure figure{u"Figure 1."_qs, {1, 2, 3, 4}};
    const Equation equation{{u"1"_qs}, {0, 0, 5, 5}, u"E = mc2"_qs, 10};
    const Book book{std::nullopt,
                    {Block{BlockKind::heading(1), u"One"_qs, 0, {}},
                     Block{BlockKind::paragraph(), u"p1"_qs, 0, {}},
                     Block{BlockKind::table(table), QString(), 0, {}},
                     Block{BlockKind::heading(3), u"Three"_qs, 1, {}},
                     Block{BlockKind::figure(figure), u"Figure 1."_qs, 1, {}},
                     Block{BlockKind::footnote(), u"f1"_qs, 1, {}},
                     Block{BlockKind::equation(equation), u"Equation 1."_qs, 1, {}},
                     Block{BlockKind::paragraph(), u"p2"_qs, 2, {}}}};
    // Text kinds come back as the block's text, and both heading levels are included; tables,
    // figures and equations come back as the payload held in the kind.
    EXPECT_EQ(book.headings(), (QStringList{u"One"_qs, u"Three"_qs}));
    EXPECT_EQ(book.paragraphs(), (QStringList{u"p1"_qs, u"p2"_qs}));
    EXPECT_EQ(book.footnotes(), QStringList{u"f1"_qs});
    EXPECT_EQ(book.tables(), QList<Table>{table});
    EXPECT_EQ(book.figures(), QList<Figure>{figure});
    EXPECT_EQ(book.equations(), QList<Equation>{equation});
    EXPECT_TRUE((Book{std::nullopt, {paragraphOn(0)}}).tables().isEmpty());
}
