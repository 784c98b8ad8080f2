/*
 * Pins down how single lines of text are classified, with no page geometry: chapter and part
 * labels, bare numbers, heading shape, dates, section numbers and run-in heads. Rows sit in tables
 * of near misses, so an accepted text usually has a close neighbour that is refused for one small
 * difference. The last test fixes the word lists and the label pattern built from them, which the
 * label rows above depend on.
 */
#include <TavixCore/EquationWords.h>
#include <TavixCore/HeadingTests.h>

#include <gtest/gtest.h>

using namespace Layout;

TEST(HeadingTests, Labels)
{
    // The two flags are checked separately because a label may satisfy one test and fail the
    // other. "CHAPTER 3" is only a capital label, "Chapter 12" only a chapter label, and the mixed
    // "CHAPTER Three" is neither.
    struct Case { QString text; bool chapter; bool capital; };
    const Case cases[] = {
        {u"Chapter 12"_qs, true, false}, {u"Part Twenty."_qs, true, false}, {u"Appendix B."_qs, true, false},
        {u"Chapter One"_qs, true, false}, // the letter O is tried first, then the number word
        {u"Chapter XIV"_qs, true, false}, {u"Part  Seventeen"_qs, true, false},
        {u"Chapter 1234"_qs, false, false}, {u"chapter 3"_qs, false, false}, {u"Chapter 3: Methods"_qs, false, false},
        {u"Chapters 3"_qs, false, false}, {u"Chapter one"_qs, false, false},
        {u"CHAPTER 3"_qs, false, true}, {u"APPENDIX C"_qs, false, true}, {u"CHAPTER TWENTY."_qs, false, true},
        {u"PART III"_qs, false, true}, {u"CHAPTER Three"_qs, false, false},
    };
    for (const Case &c : cases) {
        // The text goes into the failure message so that a failing row names itself; QString has
        // no standard stream output, hence the conversion.
        EXPECT_EQ(isChapterLabel(c.text), c.chapter) << c.text.toStdString();
        EXPECT_EQ(isCapitalLabel(c.text), c.capital) << c.text.toStdString();
    }
    // A title may follow a part label, but only after punctuation: "Part 3. Results" matches while
    // "Part 3 Results" does not, which keeps running sentences about a part from matching.
    const Regex part(partLabel());
    EXPECT_TRUE(part.contains(u"Part II"_qs));
    EXPECT_TRUE(part.contains(u"Part Two: Methods"_qs));
    EXPECT_TRUE(part.contains(u"Part 3. Results"_qs));
    EXPECT_FALSE(part.contains(u"Part 3 Results"_qs));
    EXPECT_FALSE(part.contains(u"Chapter 3"_qs));
}

TEST(HeadingTests, BareNumbers)
{
    // Spelled numbers come back as digits, so "Nineteen" gives "19", while digits are kept as
    // written and "007" keeps its zeros. No number is nullopt, not an empty string.
    struct Case { QString text; std::optional<QString> number; };
    const Case cases[] = {
        {u"12"_qs, u"12"_qs}, {u"C"_qs, u"C"_qs}, {u"Nineteen"_qs, u"19"_qs}, {u"SEVEN"_qs, u"7"_qs},
        {u"007"_qs, u"007"_qs}, {u"nineteen"_qs, std::nullopt}, {u"XII"_qs, std::nullopt},
        {u"1234"_qs, std::nullopt}, {QString(), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bareNumber(c.text), c.number) << c.text.toStdString();
}

TEST(HeadingTests, HeadingShape)
{
    // The length limit is inclusive: 80 letters pass and 81 fail. An opening number is tolerated
    // in "3 Methods" but not when it has four digits, as in "2024 Annual report".
    struct Case { QString text; bool shaped; };
    const Case cases[] = {
        {u"Introduction"_qs, true}, {u"3 Methods"_qs, true}, {u"4. Results"_qs, true}, {u"\u00C9tudes"_qs, true},
        {u"Results and discussion."_qs, false}, {u"Methods,"_qs, false}, {u"x = y"_qs, false},
        {u"2024 Annual report"_qs, false}, {u"results"_qs, false}, {QString(80, u'A'), true},
        {QString(81, u'A'), false}, {u"A/B TESTING: 10-20"_qs, false}, {u"Set {A}"_qs, false}, {QString(), false},
        {u"Na\u0308ive Approaches"_qs, true}, // combining marks count as one character with their letter
    };
    for (const Case &c : cases)
        EXPECT_EQ(isHeadingShaped(c.text), c.shaped) << c.text.toStdString();

    // A head line may also start with a dotted section number.
    const Case lines[] = {
        {u"4.2 Data Sets"_qs, true}, {u"1.2.3. Scope"_qs, true}, {u"1 INTRODUCTION"_qs, true},
        {u"4.2 data sets"_qs, false}, {u"4.2 x = y"_qs, false}, {u"4.2"_qs, false},
    };
    // The section number excuses nothing after it: "4.2 x = y" fails on its equals sign, and "4.2"
    // alone fails because no title follows.
    for (const Case &c : lines)
        EXPECT_EQ(isHeadLine(c.text), c.shaped) << c.text.toStdString();
}

TEST(HeadingTests, Dates)
{
    // Numeric dates need the same separator twice, so "2022-07/05" fails, and a month in range, so
    // "2022-13-05" fails. Years of 1899 are refused in both the worded and the numeric form.
    struct Case { QString text; bool date; };
    const Case cases[] = {
        {u"March 2021"_qs, true}, {u"Received 3 may 1998"_qs, true}, {u"December, 2001"_qs, true},
        {u"2021-june"_qs, true}, {u"March 1899"_qs, false}, {u"2021"_qs, false}, {u"Spring 2021"_qs, false},
        {u"mayday 2020"_qs, false}, {u"March 20210"_qs, false},
        {u"March 2021, and a line that is longer than forty"_qs, false},
        {u"2022-07-05"_qs, true}, {u" 1999/10/29 "_qs, true}, {u"2021.3.5"_qs, true},
        {u"2022-13-05"_qs, false}, {u"2022-07/05"_qs, false}, {u"1899-07-05"_qs, false}, {u"2022-07-05 v1.0"_qs, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isDate(c.text), c.date) << c.text.toStdString();
}

TEST(HeadingTests, HeadingNumbers)
{
    // The number counts only when more text follows, so "Chapter Four: Data" gives "4" but
    // "Chapter Four" gives nothing. "A Study of Light" yields "A", so a caller must not take a
    // single letter as proof of numbering.
    struct Case { QString text; std::optional<QString> number; };
    const Case cases[] = {
        {u"Introduction"_qs, std::nullopt}, {u"2.3 Results"_qs, u"2.3"_qs}, {u"Chapter 4: Methods"_qs, u"4"_qs},
        {u"Chapter Four: Data"_qs, u"4"_qs}, {u"Part Twelve Ends"_qs, u"12"_qs}, {u"IV. Discussion"_qs, u"IV"_qs},
        {u"Appendix B. Proofs"_qs, u"B"_qs}, {u"A Study of Light"_qs, u"A"_qs}, {u"Chapter Four"_qs, std::nullopt},
        {u"1.2.3.4 Scope"_qs, u"1.2.3.4"_qs}, {u"1234 Main"_qs, std::nullopt}, {u"7: Notes"_qs, u"7"_qs},
    };
    for (const Case &c : cases)
        EXPECT_EQ(headingNumber(c.text), c.number) << c.text.toStdString();
}

TEST(HeadingTests, RunInHeads)
{
    // The last value is where the remaining text starts, past the colon and its spaces. "1)
    // Motivation" takes 13 units, the colon sits at 13 and a space at 14, so the rest begins at
    // 15.
    EXPECT_EQ(runInHead(u"1) Motivation: We begin"_qs), (RunInHead{u"1) Motivation"_qs, 1, 15}));
    EXPECT_EQ(runInHead(u"12)  Long Title Here:   The rest"_qs), (RunInHead{u"12)  Long Title Here"_qs, 12, 24}));
    EXPECT_EQ(runInHead(u"1) motivation: we begin"_qs), std::nullopt);
    EXPECT_EQ(runInHead(u"1) A = B: Then"_qs), std::nullopt);
    EXPECT_EQ(runInHead(u"123) Title: Then"_qs), std::nullopt);

    // The head loses its closing full stop but keeps the ones in its number. "2.1. Setting" ends
    // at 12, and after the stop and the space the text resumes at 14.
    EXPECT_EQ(amsRunInHead(u"2.1. Setting. Let X be"_qs), (AmsRunInHead{u"2.1. Setting"_qs, 2, 1, 14}));
    // A full stop after an abbreviation such as "Thm." or "Fig." does not end a head; otherwise a
    // sentence would be cut in the middle.
    EXPECT_EQ(amsRunInHead(u"2.1. Remarks on Thm. Let X"_qs), std::nullopt);
    EXPECT_EQ(amsRunInHead(u"2.1. See Fig. 3 for"_qs), std::nullopt);
    EXPECT_EQ(amsRunInHead(u"2.1.3. Setting. Let"_qs), std::nullopt);
    EXPECT_EQ(amsRunInHead(u"2.1. lower start. Let"_qs), std::nullopt);
    // Offsets are UTF-16 units: a character outside the BMP counts two.
    EXPECT_EQ(amsRunInHead(u"3.2. \U0001D400lgebra. Then"_qs)->cut, 15);
}

TEST(HeadingTests, WordLists)
{
    EXPECT_EQ(spelled().size(), 20);
    EXPECT_TRUE(spelledWords().startsWith(u"One|Two|Three|"_qs));
    EXPECT_TRUE(spelledWords().endsWith(u"|Nineteen|Twenty"_qs));
    EXPECT_EQ(spelledWords().count(u'|'), 19);
    EXPECT_EQ(knownHeadings().size(), 9);
    EXPECT_TRUE(knownHeadings().contains(u"acknowledgements"_qs));
    EXPECT_EQ(months().size(), 12);
    // The pattern is anchored only at its start, so it also matches the beginning of "Chapter 3:
    // Methods". A test that refuses trailing text, as isChapterLabel does, has to demand the end
    // itself.
    EXPECT_EQ(chapterLabel(), u"^(Chapter|Appendix|Part) +([0-9]{1,3}|[IVXLC]{1,7}|[A-Z]|"_qs + spelledWords() + u")"_qs);
}
