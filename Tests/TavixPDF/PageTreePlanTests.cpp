#include "TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using PageTree::Item;
using namespace Qt::StringLiterals;

namespace {

TEST(PageTreePlan, TypedPageLists)
{
    struct Case { QString text; int count; std::optional<QList<int>> pages; };
    const QList<Case> cases = {
        {"1-3, 7", 10, QList<int>{0, 1, 2, 6}},
        {"4, 1", 5, QList<int>{3, 0}},
        {u"2 \u2013 4"_s, 5, QList<int>{1, 2, 3}},
        {"1,,2;", 5, QList<int>{0, 1}},
        {";1", 5, QList<int>{0}},
        {"+2", 5, QList<int>{1}},
        {"\t3 ", 5, QList<int>{2}},
        {u"\u00a03\u2003"_s, 5, QList<int>{2}}, // Unicode spaces are trimmed too
        {"5-5", 5, QList<int>{4}},
        {"007", 9, QList<int>{6}},
        {"3-1", 5, std::nullopt},
        {"0", 5, std::nullopt},
        {"6", 5, std::nullopt},
        {"1,1", 5, std::nullopt},
        {"1-3;2", 5, std::nullopt},
        {"", 5, std::nullopt},
        {",;", 5, std::nullopt},
        {"1, ,2", 5, std::nullopt},
        {"1-", 5, std::nullopt},
        {"-1", 5, std::nullopt},
        {"1-2-3", 5, std::nullopt},
        {"1 2", 5, std::nullopt},
        {u"2\u20144"_s, 5, std::nullopt}, // em dash
        {"1\n", 5, std::nullopt},            // line breaks are not trimmed
        {"1.0", 5, std::nullopt},
        {"+-1", 5, std::nullopt},
        {"++1", 5, std::nullopt},
        {"a", 5, std::nullopt},
        {u"\u0663"_s, 5, std::nullopt},     // digits of other scripts
        {"99999999999999999999", 5, std::nullopt},
        {"1-9223372036854775807", 5, std::nullopt},
        {"1", 0, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PageTree::pages(c.text, c.count), c.pages) << c.text.toStdString();
}

TEST(PageTreePlan, ItemEquality)
{
    EXPECT_EQ(Item::existing(2), Item::existing(2));
    EXPECT_NE(Item::existing(2), Item::existing(3));
    EXPECT_NE(Item::existing(0), Item::blank(0, 0));
    EXPECT_EQ(Item::blank(612, 792), Item::blank(612, 792));
    EXPECT_NE(Item::blank(612, 792), Item::blank(792, 612));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(Item::blank(nan, 1), Item::blank(nan, 1));
}

TEST(PageTreePlan, FailuresCompareByCaseAndPayload)
{
    using PageTree::Failure;
    EXPECT_EQ(Failure::noSuchPage(3), Failure::noSuchPage(3));
    EXPECT_NE(Failure::noSuchPage(3), Failure::pageUsedTwice(3));
    EXPECT_NE(Failure::pageChanged(0), Failure::pageChanged(1));
}

} // namespace
