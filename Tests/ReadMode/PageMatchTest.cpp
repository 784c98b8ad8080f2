#include <TavixCore/PageMatch.h>

#include "Printers.h"

#include <gtest/gtest.h>

namespace {

QString selected(const QString &text, const Text::Range &r) { return text.mid(r.start, r.length); }

} // namespace

TEST(KeyedText, KeysRememberWhereTheyCameFrom)
{
    const QString page = u"The \uFB01nal re-\nsult"_qs;
    const KeyedText keyed(page);
    EXPECT_EQ(QString::fromUcs4(keyed.keys.constData(), keyed.keys.size()), u"thefinalresult"_qs);
    ASSERT_EQ(keyed.starts.size(), keyed.keys.size());
    ASSERT_EQ(keyed.ends.size(), keyed.keys.size());
    // The ligature gives "f" and "i", both covering the ligature whole.
    EXPECT_EQ(keyed.starts[3], 4);
    EXPECT_EQ(keyed.ends[3], 5);
    EXPECT_EQ(keyed.starts[4], 4);
    EXPECT_EQ(keyed.ends[4], 5);
    EXPECT_EQ(keyed.starts[10], 13); // "s" after the hyphen and the line break

    // A decomposed accent stays with its letter; an emoji adds nothing.
    const KeyedText accent(u"e\u0301 \U0001F600 A"_qs);
    EXPECT_EQ(QString::fromUcs4(accent.keys.constData(), accent.keys.size()), u"\u00E9a"_qs);
    EXPECT_EQ(accent.starts, (QList<qsizetype>{0, 6}));
    EXPECT_EQ(accent.ends, (QList<qsizetype>{2, 7}));

    EXPECT_TRUE(KeyedText(QString()).keys.isEmpty());
    EXPECT_EQ(keyed.find(QList<char32_t>{U'r', U'e'}, 0), 8);
    EXPECT_EQ(keyed.find(QList<char32_t>{U'r', U'e'}, 9), std::nullopt);
    EXPECT_EQ(keyed.find(QList<char32_t>{}, 0), std::nullopt);
}

TEST(PageMatch, WholeOnThePage)
{
    const QString page = u"Running head 12\nThe \uFB01nal re-\nsult was clear. More text follows."_qs;
    const auto match = PageMatch::find(u"The final result was clear."_qs, KeyedText(page), nullptr, 0);
    ASSERT_TRUE(match);
    EXPECT_EQ(selected(page, match->onPage), u"The \uFB01nal re-\nsult was clear"_qs);
    EXPECT_EQ(match->onNext, std::nullopt);

    // Too short a key never matches, however it is spelled on the page.
    EXPECT_EQ(PageMatch::find(u"It is 2020."_qs, KeyedText(u"It is 2020."_qs), nullptr, 0), std::nullopt);
    EXPECT_EQ(PageMatch::find(u"The final result was clear."_qs, KeyedText(QString()), nullptr, 0), std::nullopt);
}

TEST(PageMatch, AfterAnOffsetFindsTheLaterOccurrence)
{
    const QString page = u"Results were clear. Then more. Results were clear."_qs;
    const KeyedText keyed(page);
    const auto first = PageMatch::find(u"Results were clear."_qs, keyed, nullptr, 0);
    const auto later = PageMatch::find(u"Results were clear."_qs, keyed, nullptr, 5);
    const auto pastBoth = PageMatch::find(u"Results were clear."_qs, keyed, nullptr, 40);
    ASSERT_TRUE(first && later && pastBoth);
    EXPECT_EQ(first->onPage.start, 0);
    EXPECT_EQ(later->onPage.start, 31);
    EXPECT_EQ(pastBoth->onPage.start, 0); // nothing after it: the earlier one
}

TEST(PageMatch, AcrossThePageTurn)
{
    const QString first = u"Some text. The measured values of the ex-"_qs;
    const QString second = u"41\nRunning Head\nperiment agree well. Next sentence."_qs;
    const KeyedText page(first), next(second);
    const QString sentence = u"The measured values of the experiment agree well."_qs;
    const auto match = PageMatch::find(sentence, page, &next, 0);
    ASSERT_TRUE(match);
    EXPECT_EQ(selected(first, match->onPage), u"The measured values of the ex"_qs);
    ASSERT_TRUE(match->onNext);
    // The running head on the next page is skipped: the rest is searched from the page's start.
    EXPECT_EQ(selected(second, *match->onNext), u"periment agree well"_qs);

    // Too little on the first page (under 16 key scalars): no split.
    const QString shortFirst = u"Text. The ex-"_qs;
    const QString shortSecond = u"periment agreed with every value we had."_qs;
    const KeyedText a(shortFirst), b(shortSecond);
    EXPECT_EQ(PageMatch::find(u"The experiment agreed with every value we had."_qs, a, &b, 0), std::nullopt);

    // The rest must start within the first 400 key scalars of the next page.
    const QString farSecond = QString(u"y "_qs).repeated(400) + u"periment agree well."_qs;
    const KeyedText far(farSecond);
    EXPECT_EQ(PageMatch::find(sentence, page, &far, 0), std::nullopt);
}

TEST(PageMatch, ByItsEnds)
{
    // A footnote mark and a running head inside the sentence on the page.
    const QString sentence = u"The committee considered every proposal carefully before it voted on them."_qs;
    const QString page =
        u"Intro. The committee considered every proposal\u00B9 JOURNAL OF THINGS carefully before it voted on them."_qs;
    const auto match = PageMatch::find(sentence, KeyedText(page), nullptr, 0);
    ASSERT_TRUE(match);
    EXPECT_EQ(selected(page, match->onPage),
              u"The committee considered every proposal\u00B9 JOURNAL OF THINGS carefully before it voted on them"_qs);

    // Too far apart: more than 2a + 40 key scalars from the first to the last.
    const QString spread = u"The committee considered "_qs + QString(u"filler "_qs).repeated(30)
                         + u"before it voted on them."_qs;
    EXPECT_EQ(PageMatch::find(sentence, KeyedText(spread), nullptr, 0), std::nullopt);
}
