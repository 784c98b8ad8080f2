#include <Foundation/Regex.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(Regex, RangesAreUtf16AfterNonBmpCharacters)
{
    const QString subject = u"\U0001F600 word"_qs;
    const auto match = Regex(u"\\w+"_qs).firstMatch(subject);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->range(), (Text::Range{3, 4}));
    EXPECT_EQ(match->captured(subject), u"word"_qs);
}

TEST(Regex, UnicodeClasses)
{
    EXPECT_TRUE(Regex(u"^a\\sb$"_qs).matches(u"a\u00A0b"_qs));
    EXPECT_TRUE(Regex(u"\\p{Lu}"_qs).contains(u"x\u00C9"_qs));
    EXPECT_FALSE(Regex(u"^\\d+$"_qs).matches(u"12a"_qs));
    EXPECT_TRUE(Regex(u"^\\d+$"_qs).matches(u"\u0661\u0662"_qs)); // \d is any decimal digit
    // . takes a whole code point, not half a surrogate pair.
    EXPECT_TRUE(Regex(u"^.$"_qs).matches(u"\U0001F600"_qs));
}

TEST(Regex, GroupsAndOptions)
{
    const QString subject = u"Chapter 12: Tides"_qs;
    const auto m = Regex(u"^(chapter)\\s+(\\d+)(x)?"_qs, Regex::CaseInsensitive).firstMatch(subject);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->groups.size(), 4);
    EXPECT_EQ(m->captured(subject, 2), u"12"_qs);
    EXPECT_EQ(m->groups[3].start, -1);
    EXPECT_TRUE(m->captured(subject, 3).isNull());

    EXPECT_EQ(Regex(u"^b"_qs, Regex::Multiline).allMatches(u"a\nb\nb"_qs).size(), 2);
    EXPECT_EQ(Regex(u"^b"_qs).allMatches(u"a\nb\nb"_qs).size(), 0);
}

TEST(Regex, FirstMatchFromAnOffset)
{
    const Regex digits(u"\\d"_qs);
    const QString subject = u"1a2"_qs;
    EXPECT_EQ(digits.firstMatch(subject, 1)->range().start, 2);
    EXPECT_FALSE(digits.firstMatch(subject, 3));
    EXPECT_FALSE(digits.firstMatch(subject, 4));
    EXPECT_FALSE(digits.firstMatch(subject, -1));
}

TEST(Regex, ReplaceAndValidity)
{
    EXPECT_EQ(Regex(u"(\\w+)@(\\w+)"_qs).replaceAll(u"a@b c@d"_qs, u"$2.$1"_qs), u"b.a d.c"_qs);
    EXPECT_TRUE(Regex::isValid(u"[a-z]+"_qs));
    EXPECT_FALSE(Regex::isValid(u"(unclosed"_qs));
}

TEST(Regex, OnePatternServesManyThreads)
{
    const Regex pattern(u"(\\d+)-(\\d+)"_qs);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                const QString subject = QStringLiteral("x %1-%2 y").arg(t).arg(i);
                const auto m = pattern.firstMatch(subject);
                if (!m || m->captured(subject, 2) != QString::number(i))
                    ++wrong;
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
