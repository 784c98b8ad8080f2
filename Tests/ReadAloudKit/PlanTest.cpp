/*
 * Fixes the arithmetic of ReadAloudPlan: where paragraphs and sections start, how skips move
 * between them, and how progress, word counts, time left and offsets are derived. Each test builds
 * a plan from chunks and then only queries it. Many queries use indices outside the plan on
 * purpose, since these must give a clamped value or an empty optional instead of failing.
 */
#include <Core/ReadAloudPlan.h>

#include <gtest/gtest.h>

namespace {

SpeechChunk chunk(QString text, SpeechPause pause = SpeechPause::sentence, std::optional<int> level = {},
                  Text::Range range = {})
{
    return {std::move(text), range, pause, level};
}

// Headings map a chunk index to its level, and chunks without an entry get none. The map is taken
// by value because operator[] is not available on a const map.
ReadAloudPlan planOf(int n, std::map<int, int> headings = {}, std::set<int> paragraphEnds = {})
{
    QList<SpeechChunk> chunks;
    for (int i = 0; i < n; ++i) {
        std::optional<int> level;
        // The check has to come first: operator[] would insert a missing index with level 0, which
        // counts as a section start.
        if (headings.contains(i))
            level = headings[i];
        chunks.append(chunk(QStringLiteral("Sentence %1.").arg(i),
                            paragraphEnds.contains(i) ? SpeechPause::paragraph : SpeechPause::sentence, level));
    }
    return ReadAloudPlan(chunks);
}

} // namespace

TEST(ReadAloudPlan, EmptyPlanAnswersWithoutFailing)
{
    const ReadAloudPlan plan;
    EXPECT_EQ(plan.count(), 0);
    EXPECT_TRUE(plan.isEmpty());
    EXPECT_TRUE(plan.paragraphStarts().isEmpty());
    EXPECT_TRUE(plan.sectionStarts().isEmpty());
    // The list has one entry more than there are chunks, so an empty plan still holds a single 0.
    EXPECT_EQ(plan.wordsBefore(), QList<int>{0});
    for (ReadAloudUnit unit : {ReadAloudUnit::sentence, ReadAloudUnit::paragraph, ReadAloudUnit::section}) {
        EXPECT_EQ(plan.next(unit, 0), std::nullopt);
        // previous gives a plain index and falls back to 0, while next can answer that there is
        // nothing further.
        EXPECT_EQ(plan.previous(unit, 3), 0);
    }
    EXPECT_EQ(plan.progress(0), (ReadAloudPlan::Progress{0, 0, 0.0}));
    EXPECT_EQ(plan.secondsRemaining(0, 1), 0);
    EXPECT_TRUE(plan.sectionFractions().isEmpty());
    EXPECT_EQ(plan.indexAtFraction(0.5), 0);
}

TEST(ReadAloudPlan, ParagraphStartsAndParagraphSkips)
{
    const QList<SpeechPause> pauses = {SpeechPause::sentence, SpeechPause::paragraph, SpeechPause::sentence,
                                       SpeechPause::paragraph, SpeechPause::sentence};
    QList<SpeechChunk> chunks;
    for (SpeechPause pause : pauses)
        chunks.append(chunk(u"Words here."_qs, pause));
    const ReadAloudPlan plan(chunks);
    // Chunks 1 and 3 end a paragraph, so the chunks after them start one, as does chunk 0.
    EXPECT_EQ(plan.paragraphStarts(), (QList<int>{0, 2, 4}));

    struct Case { bool forward; int from; std::optional<int> expected; };
    // Both directions exclude the chunk they start from: back from 2 gives 0, not 2. An index of
    // 99 is first clamped to the last chunk, 4, and the start before that is 2. From -1, the first
    // start is still ahead.
    const Case cases[] = {
        {true, 2, 4}, {true, 4, std::nullopt}, {true, -1, 0}, {true, 0, 2},
        {false, 3, 2}, {false, 2, 0}, {false, 0, 0}, {false, 99, 2},
    };
    for (const Case &c : cases) {
        // The two calls return different types, so previous is wrapped to give the conditional a
        // common one.
        const std::optional<int> got = c.forward ? plan.next(ReadAloudUnit::paragraph, c.from)
                                                 : std::optional<int>(plan.previous(ReadAloudUnit::paragraph, c.from));
        EXPECT_EQ(got, c.expected) << (c.forward ? "next from " : "previous from ") << c.from;
    }
}

TEST(ReadAloudPlan, SectionsStartAtLevelsZeroToFour)
{
    const ReadAloudPlan plan = planOf(10, {{1, 0}, {3, 4}, {5, 5}, {6, 6}, {7, -1}});
    // Levels 0 and 4 are the outermost that count. 5, 6 and -1 are levels too, but start no
    // section.
    EXPECT_EQ(plan.sectionStarts(), (QList<int>{1, 3}));

    const ReadAloudPlan single = planOf(10, {{3, 1}});
    EXPECT_EQ(single.sectionStarts(), QList<int>{3});
    // Before or at the first section, going back leads to the start of the plan, although chunk 0
    // is no section start here.
    EXPECT_EQ(single.previous(ReadAloudUnit::section, 2), 0);
    EXPECT_EQ(single.previous(ReadAloudUnit::section, 3), 0);
    EXPECT_EQ(single.previous(ReadAloudUnit::section, 7), 3);
    EXPECT_EQ(single.next(ReadAloudUnit::section, -1), 3);
    EXPECT_EQ(single.next(ReadAloudUnit::section, 3), std::nullopt);
    EXPECT_EQ(single.sectionTitle(2), std::nullopt);
    // A chunk takes its title from the nearest section start at or before it, so 9 gets that of 3.
    // Chunk 2 comes before any section and has none.
    EXPECT_EQ(single.sectionTitle(9), u"Sentence 3"_qs);
    EXPECT_EQ(single.sectionTitle(3), u"Sentence 3"_qs);
}

TEST(ReadAloudPlan, SentenceSkipsAndProgressClamp)
{
    const ReadAloudPlan plan = planOf(10);
    EXPECT_EQ(plan.next(ReadAloudUnit::sentence, 9), std::nullopt);
    EXPECT_EQ(plan.next(ReadAloudUnit::sentence, -5), 0);
    EXPECT_EQ(plan.next(ReadAloudUnit::sentence, 4), 5);
    // 500 is clamped to the last chunk, 9, and the step back then gives 8.
    EXPECT_EQ(plan.previous(ReadAloudUnit::sentence, 500), 8);
    EXPECT_EQ(plan.previous(ReadAloudUnit::sentence, 0), 0);
    EXPECT_EQ(plan.previous(ReadAloudUnit::sentence, -4), 0);
    // The position counts from 1 but the fraction is index / count, so the last of ten chunks
    // shows 10 of 10 and yet 0.9.
    EXPECT_EQ(plan.progress(1000), (ReadAloudPlan::Progress{10, 10, 0.9}));
    EXPECT_EQ(plan.progress(-3), (ReadAloudPlan::Progress{1, 10, 0.0}));
    EXPECT_EQ(plan.progress(4), (ReadAloudPlan::Progress{5, 10, 0.4}));
}

TEST(ReadAloudPlan, WordCountsAndTimeLeft)
{
    QStringList words85;
    for (int i = 0; i < 85; ++i)
        words85 << QStringLiteral("w%1").arg(i);
    // One text is joined with blanks and the other with line breaks, and both must count as 85
    // words.
    const ReadAloudPlan plan({chunk(words85.join(u' ')), chunk(words85.join(u"\n"))});
    EXPECT_EQ(plan.wordsBefore(), (QList<int>{0, 85, 170}));
    // Each chunk of 85 words takes 30.35 seconds at rate 1, so two take 60.7. Rate 2 halves that.
    // Rates 0 and 0.05 both give ten times as much, so slow rates are held at 0.1, which also
    // avoids a division by zero.
    EXPECT_NEAR(plan.secondsRemaining(0, 1), 60.7, 1e-9);
    EXPECT_NEAR(plan.secondsRemaining(0, 2), 30.35, 1e-9);
    EXPECT_NEAR(plan.secondsRemaining(0, 0), 607, 1e-9);
    EXPECT_NEAR(plan.secondsRemaining(0, 0.05), 607, 1e-9);
    EXPECT_NEAR(plan.secondsRemaining(1, 1), 30.35, 1e-9);
    EXPECT_EQ(plan.secondsRemaining(2, 1), 0);
    EXPECT_EQ(plan.secondsRemaining(40, 1), 0);

    const ReadAloudPlan counted({chunk(u"one  two\nthree"_qs), chunk(u"   "_qs), chunk(u"a \u2014 b,c\u00a0d"_qs)});
    // The blank chunk adds 0 words. The last adds 4: "a", the dash, "b,c" and "d", because the
    // no-break space separates words and the comma does not.
    EXPECT_EQ(counted.wordsBefore(), (QList<int>{0, 3, 3, 7}));
}

TEST(ReadAloudPlan, TitlesDropOneFinalFullStop)
{
    // The full stop goes only when it is the very last character and no other stands before it. "
    // Spaced. " ends in a blank and so stays whole.
    const std::pair<QString, QString> cases[] = {
        {u"Results."_qs, u"Results"_qs}, {u"Wait.."_qs, u"Wait.."_qs}, {u"And so..."_qs, u"And so..."_qs},
        {u"Why?"_qs, u"Why?"_qs}, {u" Spaced. "_qs, u" Spaced. "_qs}, {u"."_qs, u""_qs}, {u""_qs, u""_qs},
    };
    for (const auto &[text, title] : cases)
        EXPECT_EQ(ReadAloudPlan::title(chunk(text)), title) << text.toStdString();
}

TEST(ReadAloudPlan, OffsetsAndFractions)
{
    const ReadAloudPlan plan({chunk(u"a"_qs, SpeechPause::sentence, {}, {0, 10}),
                              chunk(u"b"_qs, SpeechPause::sentence, {}, {11, 5})});
    EXPECT_EQ(plan.indexAt(0), 0);
    EXPECT_EQ(plan.indexAt(9), 0);
    // Offset 10 lies in the gap between the chunks, which cover 0 to 9 and 11 to 15, and belongs
    // to the chunk that follows. 16 is past the end of the last one.
    EXPECT_EQ(plan.indexAt(10), 1);
    EXPECT_EQ(plan.indexAt(15), 1);
    EXPECT_EQ(plan.indexAt(16), std::nullopt);

    const ReadAloudPlan four = planOf(4);
    EXPECT_EQ(four.indexAtFraction(1.5), 3);
    // 1.0 times 4 would be index 4, one past the end, so it is clamped to 3. 0.5 gives 2 directly.
    EXPECT_EQ(four.indexAtFraction(1.0), 3);
    EXPECT_EQ(four.indexAtFraction(0.5), 2);
    EXPECT_EQ(four.indexAtFraction(-2), 0);

    // Sections start at 0 and 5 of ten chunks, but only 5 / 10 is listed: a start at the very
    // beginning is left out.
    EXPECT_EQ(planOf(10, {{0, 1}, {5, 2}}).sectionFractions(), QList<double>{0.5});
}

TEST(SpeechChunk, PausesAndEquality)
{
    EXPECT_EQ(seconds(SpeechPause::sentence), 0.2);
    EXPECT_EQ(seconds(SpeechPause::paragraph), 0.6);
    EXPECT_EQ(chunk(u"a"_qs), chunk(u"a"_qs));
    // Level 0 is not the same as having no level, so these chunks differ.
    EXPECT_NE(chunk(u"a"_qs), chunk(u"a"_qs, SpeechPause::sentence, 0));
    EXPECT_NE(chunk(u"a"_qs), chunk(u"a"_qs, SpeechPause::paragraph));
}
