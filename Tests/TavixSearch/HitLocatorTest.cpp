#include <TavixSearch/HitLocator.h>

#include "QtPrinting.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

// The text a range covers, or "<none>".
QString found(const std::optional<Text::Range> &range, const QString &text)
{
    return range ? text.mid(range->start, range->length) : u"<none>"_s;
}

TEST(HitLocator, PhraseFindsTheWordsAsPrinted)
{
    struct Case {
        QString phrase, page, expected;
    } cases[] = {
        {u"example"_s, u"an exam-\nple here"_s, u"exam-\nple"_s},
        {u"example"_s, u"an exam\u2010\nple here"_s, u"exam\u2010\nple"_s},
        {u"example"_s, u"an exam-  \n   ple"_s, u"exam-  \n   ple"_s},
        {u"example"_s, u"an exam-\r\nple"_s, u"exam-\r\nple"_s},
        {u"example"_s, u"an exam\u00ADple"_s, u"exam\u00ADple"_s},
        {u"example"_s, u"an exam-\n\nple"_s, u"exam-\n\nple"_s},
        {u"deep learning"_s, u"deep\n    learning"_s, u"deep\n    learning"_s},
        {u"deep learning"_s, u"deeplearning"_s, u"<none>"_s},
        {u"naive cafe"_s, u"A Na\u00EFve Caf\u00E9."_s, u"Na\u00EFve Caf\u00E9"_s},
        {u"naive cafe"_s, u"A Nai\u0308ve Cafe\u0301."_s, u"Nai\u0308ve Cafe\u0301"_s},
        {u"NA\u00CFVE"_s, u"naive"_s, u"naive"_s},
        {u"file"_s, u"the \uFB01le"_s, u"\uFB01le"_s},              // ligature folds to two letters
        {u"ample"_s, u"example"_s, u"ample"_s},                      // inside a longer word
        {u"a.b"_s, u"axb a.b"_s, u"a.b"_s},
        {u"(a)"_s, u"a (a)"_s, u"(a)"_s},
        {u"x\\*"_s, u"xx x\\* "_s, u"x\\*"_s},
        {u"[a-z]+"_s, u"abc [a-z]+"_s, u"[a-z]+"_s},
        {u"\\Q"_s, u"Q \\Q"_s, u"\\Q"_s},
        {u"$^|?{2}"_s, u"aa $^|?{2}"_s, u"$^|?{2}"_s},
        // Full-width symbols fold to pattern symbols and must still match only themselves.
        {u"\uFF08a\uFF09"_s, u"a (a)"_s, u"(a)"_s},
        {u"a\uFF0Eb"_s, u"axb a.b"_s, u"a.b"_s},
        {u"x\uFF0A"_s, u"xxx x*"_s, u"x*"_s},
        {u"\uFF3C\uFF31"_s, u"Q \\Q"_s, u"\\Q"_s},
        {u""_s, u"text"_s, u"<none>"_s},
        {u"  \n "_s, u"text"_s, u"<none>"_s},
        {u"\U0001F600 smile"_s, u"x \U0001F600\nsmile"_s, u"\U0001F600\nsmile"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(found(HitLocator::phrase(c.phrase, c.page), c.page), c.expected) << c.phrase.toStdString();
}

TEST(HitLocator, RangeCoversWholeCharactersWhenFoldingChangesLengths)
{
    const QString page = u"x \uFB01ne Cafe\u0301"_s;
    const auto ligature = HitLocator::phrase(u"fine"_s, page);
    ASSERT_TRUE(ligature);
    EXPECT_EQ(ligature->start, 2);
    EXPECT_EQ(ligature->length, 3);
    const auto accent = HitLocator::phrase(u"cafe"_s, page);
    ASSERT_TRUE(accent);
    EXPECT_EQ(page.mid(accent->start, accent->length), u"Cafe\u0301"_s);
    // Part of a ligature cannot be split off: "i" alone covers the whole ligature.
    const auto half = HitLocator::phrase(u"ine"_s, page);
    ASSERT_TRUE(half);
    EXPECT_EQ(page.mid(half->start, half->length), u"\uFB01ne"_s);
}

// The text as it stands: no hyphen bridging and no change of spacing, but case, accents and
// full-width forms ignored, and signs taken literally.
TEST(HitLocator, LiteralFindsTheTextAsItStands)
{
    struct Case {
        QString text;
        QString page;
        QString expected;
    };
    const QList<Case> cases = {
        {u"Harbour master"_s, u"The HARBOUR MASTER keeps"_s, u"HARBOUR MASTER"_s},
        {u"cafe"_s, u"a Caf\u00E9 here"_s, u"Caf\u00E9"_s},
        {u"\uFF21BC"_s, u"x abc y"_s, u"abc"_s},
        {u"a+b (c)"_s, u"so a+b (c) holds"_s, u"a+b (c)"_s},
        {u"a.c"_s, u"abc"_s, u"<none>"_s},
        {u"har-bour"_s, u"har-\nbour"_s, u"<none>"_s},
        {u"two words"_s, u"two  words"_s, u"<none>"_s},
        {u""_s, u"anything"_s, u"<none>"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(found(HitLocator::literal(c.text, c.page), c.page), c.expected) << c.text.toStdString();
}

TEST(HitLocator, TailFindsTheOpeningPartAtTheEnd)
{
    const QString phrase = u"the quick brown fox"_s;
    struct Case {
        QString page, expected;
    } cases[] = {
        {u"jumps over the quick\n"_s, u"the quick"_s},
        {u"jumps over bathe quick"_s, u"<none>"_s},
        {u"jumps over the quick brown fox"_s, u"<none>"_s},
        {u"jumps over the quick brown"_s, u"the quick brown"_s},
        {u"jumps over The Quick \n  "_s, u"The Quick"_s},
        {u"over the quick brown\nsomething else"_s, u"<none>"_s},
        {u"over the qui-\nck"_s, u"the qui-\nck"_s},
        {u"ends with the"_s, u"the"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(found(HitLocator::tail(phrase, c.page), c.page), c.expected) << c.page.toStdString();
    EXPECT_FALSE(HitLocator::tail(u"quick"_s, u"the quick"_s));
    EXPECT_FALSE(HitLocator::tail(u""_s, u"the quick"_s));
}

TEST(HitLocator, FirstRefusesAnInvalidPattern)
{
    EXPECT_FALSE(HitLocator::first(u"(unclosed"_s, u"(unclosed"_s));
    const auto match = HitLocator::first(u"caf."_s, u"Caf\u00E9!"_s);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->length, 4);
}

} // namespace
