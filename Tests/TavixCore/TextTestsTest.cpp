#include <TavixCore/KeyedText.h>
#include <TavixCore/LayoutAnalyzer.h>
#include <TavixCore/SentenceSplitter.h>
#include <TavixCore/TextTests.h>

#include <gtest/gtest.h>

using namespace Layout;

TEST(ReadModeServices, KeyedTextKeepsLettersMarksAndNumbers)
{
    struct Case { QString text; QString key; };
    const Case cases[] = {
        {u"Name  (units)"_qs, u"nameunits"_qs},
        {u"\uFB01rst \u2460"_qs, u"first1"_qs},       // NFKC: the fi ligature and a circled one
        {u"Stra\u00DFe, 2\u00BD"_qs, u"stra\u00DFe212"_qs}, // ½ is 1⁄2 under NFKC; the fraction slash goes
        {u"e\u0301t\u00C9"_qs, u"\u00E9t\u00E9"_qs},  // composed, lowercased
        {u"--- !"_qs, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KeyedText::key(c.text), c.key) << c.text.toStdString();
}

TEST(ReadModeServices, ClosersAreSixWholeCharacters)
{
    const QSet<QString> &closers = SentenceSplitter::closers();
    EXPECT_EQ(closers.size(), 6);
    for (const QString &c : {u")"_qs, u"\""_qs, u"'"_qs, u"\u201D"_qs, u"\u2019"_qs, u"]"_qs})
        EXPECT_TRUE(closers.contains(c)) << c.toStdString();
    EXPECT_FALSE(closers.contains(u"}"_qs));
}

TEST(TextTests, JoinTakesOutLineEndHyphensBeforeLowerCase)
{
    struct Case { QString a, b, joined; };
    const Case cases[] = {
        {u"co-"_qs, u"operate"_qs, u"cooperate"_qs},
        {u"exam-"_qs, u"ple of"_qs, u"example of"_qs},
        {u"exam\u00AD"_qs, u"ple"_qs, u"example"_qs},   // soft hyphen
        {u"exam\u2010"_qs, u"ple"_qs, u"example"_qs},   // hyphen
        {u"3-"_qs, u"d"_qs, u"3- d"_qs},                 // no letter before the hyphen
        {u"Smith-"_qs, u"Jones"_qs, u"Smith- Jones"_qs}, // upper-case start
        {u"-"_qs, u"x"_qs, u"- x"_qs},
        {u"well"_qs, u"said"_qs, u"well said"_qs},
        {QString(), u"b"_qs, u"b"_qs},
        {u"a"_qs, QString(), u"a"_qs},
    };
    for (const Case &c : cases)
        EXPECT_EQ(join(c.a, c.b), c.joined) << c.a.toStdString() << " + " << c.b.toStdString();
}

TEST(TextTests, EndsSentence)
{
    struct Case { QString text; bool ends; };
    const Case cases[] = {
        {u"Done."_qs, true}, {u"Why?"_qs, true}, {u"Go!"_qs, true}, {u"Note:"_qs, true},
        {u"(see above.)"_qs, true}, {u"He said \u201CStop.\u201D"_qs, true}, {u"[1.]'\"])"_qs, true},
        {u"Done. "_qs, false},   // trailing white space is not skipped
        {u"and so"_qs, false}, {u")]\u2019"_qs, false}, {QString(), false}, {u"etc;"_qs, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(endsSentence(c.text), c.ends) << c.text.toStdString();
}

TEST(TextTests, ListLabels)
{
    struct Case { QString text; bool label; };
    const Case cases[] = {
        {u"1."_qs, true}, {u"(a)"_qs, true}, {u"iv)"_qs, true}, {u" \t(iv)\u00A0"_qs, true},
        {u"\u2022"_qs, true}, {u"\u2014"_qs, true}, {u"*"_qs, true}, {u"-"_qs, true}, {u"123."_qs, true},
        {u"1.2"_qs, false}, {u"1234."_qs, false}, {u"(1"_qs, false}, {u"a"_qs, false}, {u"\u00E91."_qs, false},
        {u"\u2022\u2022"_qs, false}, {QString(), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isListLabel(c.text), c.label) << c.text.toStdString();
}

TEST(TextTests, WordLists)
{
    EXPECT_EQ(LayoutAnalyzer::bullets().size(), 8);
    EXPECT_TRUE(LayoutAnalyzer::bullets().contains(u"\u2013"_qs));
    EXPECT_EQ(proseWords().size(), 14);
    EXPECT_EQ(connectors().size(), 11);
    EXPECT_TRUE(connectors().contains(u"s.t."_qs));
    EXPECT_EQ(abbreviations().size(), 30);
    EXPECT_TRUE(abbreviations().contains(u"Thm"_qs));
    EXPECT_FALSE(abbreviations().contains(u"thm"_qs)); // case-sensitive
}
