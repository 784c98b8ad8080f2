#include <Foundation/Text.h>

#include <gtest/gtest.h>

using namespace Text;

TEST(Text, GraphemeCountsWhatAReaderSees)
{
    struct Case { QString text; qsizetype count; };
    const Case cases[] = {
        {QString(), 0},
        {u"abc"_qs, 3},
        {u"e\u0301"_qs, 1},                     // combining acute
        {u"\U0001F1E9\U0001F1EA"_qs, 1},        // flag: two regional indicators
        {u"a\r\nb"_qs, 3},                      // CR LF is one
        {u"\U0001F600x"_qs, 2},                 // non-BMP emoji
        {u"\U0001F469\u200D\U0001F4BB"_qs, 1},  // ZWJ sequence
    };
    for (const Case &c : cases) {
        EXPECT_EQ(graphemeCount(c.text), c.count) << c.text.toStdString();
        EXPECT_EQ(graphemes(c.text).size(), c.count) << c.text.toStdString();
    }
}

TEST(Text, GraphemeRangesAreUtf16)
{
    const QString text = u"e\u0301\U0001F600!"_qs;
    const QList<Range> ranges = graphemes(text);
    ASSERT_EQ(ranges.size(), 3);
    EXPECT_EQ(ranges[0], (Range{0, 2}));
    EXPECT_EQ(ranges[1], (Range{2, 2}));
    EXPECT_EQ(ranges[2], (Range{4, 1}));
    EXPECT_EQ(graphemePrefix(text, 2), u"e\u0301\U0001F600"_qs);
    EXPECT_EQ(graphemePrefix(text, 9), text);
}

TEST(Text, FirstAndLastGrapheme)
{
    struct Case { QString text; QString first; QString last; };
    const Case cases[] = {
        {QString(), QString(), QString()},
        {u"a"_qs, u"a"_qs, u"a"_qs},
        {u"abc."_qs, u"a"_qs, u"."_qs},
        {u"\r\nx\r\n"_qs, u"\r\n"_qs, u"\r\n"_qs},
        {u"e\u0301te\u0301"_qs, u"e\u0301"_qs, u"e\u0301"_qs},
        {u"\U0001F1E9\U0001F1EA!\U0001F600"_qs, u"\U0001F1E9\U0001F1EA"_qs, u"\U0001F600"_qs},
        {u"x\u00AD"_qs, u"x"_qs, u"\u00AD"_qs}, // a soft hyphen is a character of its own
    };
    for (const Case &c : cases) {
        EXPECT_EQ(firstGrapheme(c.text).toString(), c.first) << c.text.toStdString();
        EXPECT_EQ(lastGrapheme(c.text).toString(), c.last) << c.text.toStdString();
    }
}

TEST(Text, Properties)
{
    EXPECT_TRUE(isUpper(U'A'));
    EXPECT_TRUE(isUpper(U'\u00C9'));
    EXPECT_FALSE(isUpper(U'a'));
    EXPECT_TRUE(isLower(U'\u00DF'));
    EXPECT_TRUE(isLetter(U'\u05D0'));   // Hebrew alef: a letter without case
    EXPECT_FALSE(isUpper(U'\u05D0'));
    EXPECT_TRUE(isAlphabetic(U'\u2160'));  // Roman numeral one: alphabetic, yet not category L
    EXPECT_FALSE(isLetter(U'\u2160'));
    EXPECT_TRUE(isAlphabetic(U'\u0345'));  // a combining mark with the Alphabetic property
    EXPECT_FALSE(isAlphabetic(U'\u0301'));
    EXPECT_FALSE(isAlphabetic(U'7'));
    EXPECT_TRUE(isNumber(U'\u0663'));   // Arabic-Indic three
    EXPECT_TRUE(isNumber(U'\u00BD'));   // one half
    EXPECT_TRUE(isNumeric(U'\u00BD'));
    EXPECT_TRUE(isNumeric(U'\u00B2'));  // superscript two
    EXPECT_TRUE(isNumeric(U'\u4E03'));  // Han seven: a numeric value, though a letter
    EXPECT_FALSE(isNumeric(U'x'));
    EXPECT_TRUE(isMark(U'\u0301'));
    EXPECT_FALSE(isMark(U'a'));
    EXPECT_TRUE(isWhiteSpace(U'\u00A0'));
    EXPECT_TRUE(isWhiteSpace(U'\u2028'));
    EXPECT_FALSE(isWhiteSpace(U'\u200B')); // zero width space is not White_Space
    EXPECT_TRUE(isLetter(U'\U0001D400'));  // mathematical bold A, outside the BMP
    EXPECT_TRUE(isPunctuation(U'\u201C'));
}

TEST(Text, TrimKeepsLineBreaks)
{
    EXPECT_EQ(trimBlanks(u" \t a b \t"_qs), u"a b"_qs);
    EXPECT_EQ(trimBlanks(u"\n a \n"_qs), u"\n a \n"_qs);
    EXPECT_EQ(trimBlanks(u"\u00A0a"_qs), u"\u00A0a"_qs);
    EXPECT_EQ(trimBlanks(u"  \t "_qs), QString());
}

TEST(Text, TrimSpacesTakesEverySpaceSeparator)
{
    EXPECT_EQ(trimSpaces(u"\u00A0\t\u2003a b\u3000 "_qs), u"a b"_qs);
    EXPECT_EQ(trimSpaces(u"\n a \u2028"_qs), u"\n a \u2028"_qs); // line and paragraph breaks stay
    EXPECT_EQ(trimSpaces(u"\u00A0 \t"_qs), QString());
}

TEST(Text, SplitAtUnicodeWhiteSpace)
{
    EXPECT_EQ(splitWhiteSpace(u"  one\u00A0two\u2003three\nfour  "_qs),
              (QStringList{u"one"_qs, u"two"_qs, u"three"_qs, u"four"_qs}));
    EXPECT_TRUE(splitWhiteSpace(u" \t\n"_qs).isEmpty());
    EXPECT_EQ(splitWhiteSpace(u"\U0001F600 x"_qs), (QStringList{u"\U0001F600"_qs, u"x"_qs}));
    // Every kind of white space below and above 0x80 splits; other controls and marks do not.
    for (const auto &[text, pieces] : std::initializer_list<std::pair<QString, qsizetype>>{
             {u""_qs, 0},
             {u"a\vb\fc\rd"_qs, 4},
             {u"a\u0085b\u2028c\u3000d"_qs, 4},
             {u"a\u0001b\u200Bc"_qs, 1},
             {u" x "_qs, 1}}) {
        EXPECT_EQ(splitWhiteSpace(text).size(), pieces) << text.toStdString();
        EXPECT_EQ(countWhiteSpacePieces(text), pieces) << text.toStdString();
    }
}

TEST(Text, CaseMappingIgnoresTheUserLocale)
{
    // Turkish rules would turn I into a dotless i; the root locale never does.
    EXPECT_EQ(lower(u"TITLE I"_qs), u"title i"_qs);
    EXPECT_EQ(upper(u"stra\u00DFe"_qs), u"STRASSE"_qs);
    EXPECT_EQ(lower(u"\u0130"_qs), u"i\u0307"_qs);
}

TEST(Text, NormalFormsAndCanonicalEquality)
{
    EXPECT_TRUE(canonicallyEqual(u"\u00E9"_qs, u"e\u0301"_qs));
    EXPECT_FALSE(canonicallyEqual(u"\uFB01"_qs, u"fi"_qs)); // compatibility only
    EXPECT_EQ(nfkc(u"\uFB01"_qs), u"fi"_qs);
    EXPECT_EQ(nfkc(u"\uFF08\uFF11\uFF09"_qs), u"(1)"_qs);
    EXPECT_EQ(nfc(u"e\u0301"_qs), u"\u00E9"_qs);
    EXPECT_EQ(nfd(u"\u00E9"_qs), u"e\u0301"_qs);
}
