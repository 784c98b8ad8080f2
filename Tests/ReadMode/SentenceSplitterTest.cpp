/*
 * Pins where text is cut into sentences and how the cuts are reported. The table compares whole
 * sentences, trimmed of outer white space, while the range test checks positions in the untrimmed
 * string and the last test guards the abbreviation set.
 */
#include <TavixCore/SentenceSplitter.h>

#include "Printers.h"

#include <gtest/gtest.h>

TEST(SentenceSplitter, Sentences)
{
    struct Case { QString text; QStringList sentences; };
    // A full stop alone does not cut: abbreviations and single initials hold the sentence together
    // even before a capital, which is why "vitamin C. Then" stays whole. A lower-case word after
    // the mark prevents a cut too, as in "Why? because." Closing quotes and brackets stay with the
    // sentence they end.
    const Case cases[] = {
        {u"Dr. Orrery arrived. He sat."_qs, {u"Dr. Orrery arrived."_qs, u"He sat."_qs}},
        {u"Compare e.g. Orrery. Next."_qs, {u"Compare e.g. Orrery."_qs, u"Next."_qs}},
        {u"We used e.g. this one."_qs, {u"We used e.g. this one."_qs}},
        {u"J. R. R. Orrery wrote it."_qs, {u"J. R. R. Orrery wrote it."_qs}},
        {u"The U.S. Army left."_qs, {u"The U.S. Army left."_qs}},
        {u"Take vitamin C. Then rest."_qs, {u"Take vitamin C. Then rest."_qs}},
        {u"He asked (why?) and left."_qs, {u"He asked (why?) and left."_qs}},
        {u"Really?! Yes."_qs, {u"Really?!"_qs, u"Yes."_qs}},
        {u"She said 'stop.' Then went."_qs, {u"She said 'stop.'"_qs, u"Then went."_qs}},
        {u"It costs 3.50 dollars. Cheap."_qs, {u"It costs 3.50 dollars."_qs, u"Cheap."_qs}},
        {u"(See Fig. 2.) Done."_qs, {u"(See Fig. 2.)"_qs, u"Done."_qs}},
        {u"in 2020. Then more"_qs, {u"in 2020."_qs, u"Then more"_qs}},
        {u"  no mark at all \n"_qs, {u"no mark at all"_qs}},
        {u" \t\n "_qs, {}},
        {QString(), {}},
        {u"It trails off..."_qs, {u"It trails off..."_qs}},
        {u". Then"_qs, {u"."_qs, u"Then"_qs}},
        {u"Ends here.   "_qs, {u"Ends here."_qs}},
        {u"He said \u201Cgo.\u201D\nThey went."_qs, {u"He said \u201Cgo.\u201D"_qs, u"They went."_qs}},
        {u"Why? because."_qs, {u"Why? because."_qs}},
        {u"See p. 4. Also ch. 2 here."_qs, {u"See p. 4."_qs, u"Also ch. 2 here."_qs}},
        {u"Caf\u00E9. \u00C9t\u00E9 came."_qs, {u"Caf\u00E9."_qs, u"\u00C9t\u00E9 came."_qs}},
        {u"Cafe\u0301. Next."_qs, {u"Cafe\u0301."_qs, u"Next."_qs}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SentenceSplitter::sentences(c.text), c.sentences) << c.text.toStdString();
}

TEST(SentenceSplitter, RangesAreUtf16PositionsOfTheText)
{
    const QString text = u"  \U0001F600 Hi. Yo!  "_qs;
    const QList<Text::Range> ranges = SentenceSplitter::ranges(text);
    // Stops the test here on a wrong count, since the indexing below would run past the list.
    ASSERT_EQ(ranges.size(), 2);
    EXPECT_EQ(ranges[0], (Text::Range{2, 6})); // the emoji is two code units
    // The first range covers units 2 to 7, unit 8 is the space between, and "Yo!" takes 9 to 11.
    EXPECT_EQ(ranges[1], (Text::Range{9, 3}));
}

TEST(SentenceSplitter, Abbreviations)
{
    const QSet<QString> &words = SentenceSplitter::abbreviations();
    // Adding or removing an abbreviation means changing this count as well.
    EXPECT_EQ(words.size(), 47);
    for (const QString &w : words)
        EXPECT_EQ(w, w.toLower()) << w.toStdString();
    // Entries keep inner dots but not the final one, so a lookup must strip that first.
    EXPECT_TRUE(words.contains(u"e.g"_qs));
    EXPECT_FALSE(words.contains(u"e.g."_qs));
}
