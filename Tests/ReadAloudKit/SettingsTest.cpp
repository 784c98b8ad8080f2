/*
 * Checks how saved speeds and rates become usable values, how settings compare, and how the cache
 * of prepared utterances is filled and emptied. The cache turns the chunks of a plan into
 * utterances around the position being spoken, and the tests follow it through its held indices
 * and its build count, which shows whether an utterance was reused or made again. A fake lookahead
 * stands in for the source of rewritten text, so a test can choose when that text arrives.
 */
#include <Core/ReadAloudPrepCache.h>
#include <Core/ReadAloudSettings.h>

#include <Foundation/Defaults.h>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

ReadAloudSettings systemSettings(float rate = 0.5, std::optional<float> volume = {})
{
    return {ReadAloudEngine::system, std::nullopt, rate, volume};
}

ReadAloudPlan planOf(int n)
{
    // Chunks 2, 5, 8 and so on end a paragraph and the rest end a sentence, so small plans contain
    // both pause lengths.
    QList<SpeechChunk> chunks;
    for (int i = 0; i < n; ++i)
        chunks.append({QStringLiteral("Chunk %1.").arg(i), {}, i % 3 == 2 ? SpeechPause::paragraph : SpeechPause::sentence, {}});
    return ReadAloudPlan(chunks);
}

class Lookahead : public SpeechLookaheadFloats {
public:
    std::map<int, QString> ready;
    // True by default, so a chunk without ready text counts as waiting and its utterance is marked
    // as a fallback.
    bool pending = true;
    std::optional<QString> interimText;
    std::optional<QString> readyText(int index, const SpeechChunk &) override
    {
        if (ready.contains(index))
            return ready[index];
        return std::nullopt;
    }
    bool isPending(int, const SpeechChunk &) override { return pending; }
    std::optional<QString> interim(int, const SpeechChunk &) override { return interimText; }
};

} // namespace

TEST(ReadAloudSpeed, SavedSpeedSnapsToAPreset)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(u"d.json"_qs));
    EXPECT_EQ(ReadAloudSpeed::current(defaults), 1.0);
    // Small deviations snap to a preset, as 0.755 does to 0.75. A value far from them reads as
    // normal speed: 3.0 gives 1.0, not the nearer 2.0.
    const std::pair<double, double> cases[] = {
        {0.755, 0.75}, {1.1, 1.0}, {1.125, 1.0}, {2.0, 2.0}, {1.255, 1.25}, {0, 1.0}, {3.0, 1.0}, {1.495, 1.5},
    };
    for (const auto &[stored, expected] : cases) {
        defaults.set(ReadAloudSpeed::key, stored);
        EXPECT_EQ(ReadAloudSpeed::current(defaults), expected) << stored;
    }
    defaults.set(ReadAloudSpeed::key, u"1.5"_qs);   // not a number
    EXPECT_EQ(ReadAloudSpeed::current(defaults), 1.0);
}

TEST(ReadAloudSpeed, RateClampsMultiplierSpeedAndScale)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { double multiplier, speed; float defaultRate, expected; };
    // The multiplier is held between 0.7 and 1.4: 3 gives 0.5 × 1.4 = 0.7 and 0.1 gives 0.5 × 0.7
    // = 0.35. A zero, negative or infinite speed and a NaN multiplier count as 1. The result is
    // then kept within the limits passed in, 0 and 1, so a default of -0.2 ends at 0.
    const Case cases[] = {
        {1, 1, 0.5f, 0.5f}, {1, 0.75, 0.5f, 0.375f}, {1, 2, 0.5f, 1.0f}, {1, 0, 0.5f, 0.5f},
        {1, -1, 0.5f, 0.5f}, {1, inf, 0.5f, 0.5f}, {3, 1, 0.5f, 0.7f}, {0.1, 1, 0.5f, 0.35f},
        {std::nan(""), 1, 0.5f, 0.5f}, {1, 1, -0.2f, 0.0f},
    };
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(ReadAloudSpeed::rate(c.multiplier, c.speed, c.defaultRate, 0, 1), c.expected)
            << c.multiplier << " x " << c.speed;
}

TEST(ReadAloudSettings, EnginesAndEquality)
{
    EXPECT_EQ(readAloudEngine(u"kokoro"_qs), ReadAloudEngine::kokoro);
    EXPECT_EQ(readAloudEngine(u"qwen"_qs), ReadAloudEngine::qwen);
    // Engine names are matched with their case, and an unknown or empty name gives no engine.
    EXPECT_EQ(readAloudEngine(u"Kokoro"_qs), std::nullopt);
    EXPECT_EQ(readAloudEngine(u""_qs), std::nullopt);
    EXPECT_EQ(rawValue(ReadAloudEngine::system), u"system"_qs);

    EXPECT_EQ(systemSettings(), systemSettings());
    EXPECT_NE(systemSettings(0.5, 1.0f), systemSettings());
    // NaN differs from itself, so settings holding a NaN rate are unequal even to an identical
    // copy.
    const float nan = std::nanf("");
    EXPECT_NE(systemSettings(nan), systemSettings(nan));
    ReadAloudSettings voiced = systemSettings();
    voiced.voiceID = u"en-gb"_qs;
    EXPECT_NE(voiced, systemSettings());
}

TEST(ReadAloudPrepCache, WindowAroundTheSpokenChunk)
{
    ReadAloudPrepCache cache(planOf(30), systemSettings());
    // The window runs from five chunks before the position to ten after it. At 0 that is 0 to 10,
    // 11 builds.
    cache.fill(0);
    EXPECT_EQ(cache.preparedIndices().size(), 11);
    EXPECT_EQ(cache.preparedIndices().last(), 10);
    EXPECT_EQ(cache.builds(), 11);
    // The window is now 7 to 22. Chunks 7 to 10 are reused and 11 to 22 are made, 12 more builds:
    // 11 + 12 = 23.
    cache.fill(12);
    EXPECT_EQ(cache.preparedIndices().first(), 7);
    EXPECT_EQ(cache.preparedIndices().last(), 22);
    EXPECT_EQ(cache.builds(), 23);

    cache.prepared(7);
    cache.prepared(7);
    EXPECT_EQ(cache.builds(), 23);
    cache.prepared(29);             // outside the window, kept until the next fill
    EXPECT_EQ(cache.builds(), 24);
    EXPECT_TRUE(cache.preparedIndices().contains(29));
    // Indices that are not held, such as 100, are ignored.
    cache.invalidate({8, 9, 100});
    EXPECT_FALSE(cache.preparedIndices().contains(8));

    ReadAloudPrepCache small(planOf(5), systemSettings());
    small.fill(3);
    EXPECT_EQ(small.preparedIndices(), (QList<int>{0, 1, 2, 3, 4}));
    // Positions beyond either end of the plan are accepted and build nothing new.
    small.fill(40);
    EXPECT_EQ(small.preparedIndices(), (QList<int>{0, 1, 2, 3, 4}));
    small.fill(-11);
    EXPECT_EQ(small.builds(), 5);

    ReadAloudPrepCache empty(ReadAloudPlan(), systemSettings());
    empty.fill(0);
    EXPECT_EQ(empty.builds(), 0);
}

TEST(ReadAloudPrepCache, UtterancesCarryChunkTextPauseAndSettings)
{
    ReadAloudPrepCache cache(planOf(4), systemSettings());
    // The paragraph pause is 0.6 s and the sentence pause 0.2 s.
    EXPECT_EQ(cache.prepared(2), (PreparedUtterance{2, u"Chunk 2."_qs, 0.6, systemSettings(), false}));
    EXPECT_EQ(cache.prepared(1).pauseAfter, 0.2);

    // Equal settings keep what is held. Any utterance carries its settings, so a real change
    // empties the cache and the next request builds again.
    cache.update(systemSettings());
    EXPECT_EQ(cache.preparedIndices().size(), 2);
    EXPECT_EQ(cache.builds(), 2);
    cache.update(systemSettings(0.5, 1.0f));    // a volume of 1 differs from none
    EXPECT_TRUE(cache.preparedIndices().isEmpty());
    EXPECT_EQ(cache.prepared(1).settings.volume, 1.0f);
    EXPECT_EQ(cache.builds(), 3);
}

TEST(ReadAloudPrepCache, FallbacksAreReplacedOnceTheReadyTextArrives)
{
    auto lookahead = std::make_shared<Lookahead>();
    ReadAloudPrepCache cache(planOf(4), systemSettings(), lookahead);
    const PreparedUtterance interim = cache.prepared(1);
    EXPECT_EQ(interim.text, u"Chunk 1."_qs);
    EXPECT_TRUE(interim.isFallback);

    // Interim text, when there is some, is spoken in place of the chunk's own text while the ready
    // text is awaited.
    lookahead->interimText = u"Just a moment."_qs;
    EXPECT_EQ(cache.prepared(2).text, u"Just a moment."_qs);

    lookahead->ready[1] = u"Chunk one."_qs;
    lookahead->ready[2] = u"Chunk two."_qs;
    const int before = cache.builds();
    cache.fill(0);                             // fill keeps held fallbacks and makes 0 and 3 only
    EXPECT_EQ(cache.builds(), before + 2);
    // Asking for a held fallback checks for ready text again and replaces it, which fill alone
    // does not do.
    EXPECT_EQ(cache.prepared(2).text, u"Chunk two."_qs);
    EXPECT_FALSE(cache.prepared(2).isFallback);
    EXPECT_EQ(cache.prepared(1), (PreparedUtterance{1, u"Chunk one."_qs, 0.2, systemSettings(), false}));

    lookahead.reset();                         // held weakly: gone means none
    // The changed rate empties the cache, so chunk 1 is built afresh instead of being answered
    // with the text already held.
    cache.update(systemSettings(0.7f));
    EXPECT_EQ(cache.prepared(1).text, u"Chunk 1."_qs);
    EXPECT_FALSE(cache.prepared(1).isFallback);
}
