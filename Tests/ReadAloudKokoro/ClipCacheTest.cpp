/*
 * Checks that finished clips are reused from memory, that equal requests share one synthesis, and
 * that memory stays within a budget of samples. A request that misses lands in the fake
 * synthesizer's queue, where the test ends it with finish() or fail(); the answer then travels
 * through the cache into results. A hit adds nothing to that queue and answers once the virtual
 * clock runs. keys() lists the least recently used clip first, so its order shows what would be
 * evicted next.
 */
#include <ReadAloudKokoro/KokoroClipCache.h>

#include "KokoroFakes.h"
#include <gtest/gtest.h>

namespace {
// The cache is built from base and clock, so both must be declared before it. The 600 is the idle
// time after which it empties.
struct Harness {
    VirtualClock clock;
    FakeSynth base;
    KokoroClipCache cache;
    QList<ClipResult> results;

    explicit Harness(qint64 maxSamples = 1000) : cache(base, maxSamples, 600, clock) {}
    // Results are stored in order of arrival without their text, so the tests identify them by
    // position and count.
    KokoroSynthesizing::Done collect()
    {
        return [this](ClipResult r) { results << r; };
    }
    void ask(const QString &text, const QString &voice = u"af_heart"_qs, float speed = 1)
    {
        cache.clip(text, voice, speed, collect());
    }
};
} // namespace

TEST(KokoroClipCache, KeepsClipsAndSharesRunningSyntheses)
{
    Harness h;
    h.ask(u"One."_qs);
    h.ask(u"One."_qs);                   // joins the running synthesis
    ASSERT_EQ(h.base.calls.size(), 1u);
    h.base.finish();
    ASSERT_EQ(h.results.size(), 2);
    EXPECT_EQ(h.results[0], h.results[1]);
    EXPECT_EQ(h.cache.keys(), QStringList{u"One.|af_heart|1"_qs});

    h.ask(u"Two."_qs);
    h.base.finish();
    h.ask(u"One."_qs);                   // from memory, later than the call, and now most recent
    EXPECT_EQ(h.results.size(), 3);
    // Advancing by zero runs the work that is already due, which is when the hit answers.
    h.clock.advance(0);
    EXPECT_EQ(h.results.size(), 4);
    EXPECT_TRUE(h.base.calls.empty());
    EXPECT_EQ(h.cache.keys(), (QStringList{u"Two.|af_heart|1"_qs, u"One.|af_heart|1"_qs}));

    h.ask(u"One."_qs, u"af_heart"_qs, 1.01f);
    h.ask(u"One."_qs, u"bm_fable"_qs);
    EXPECT_EQ(h.base.calls.size(), 2u);  // another speed or voice is another clip
    h.cache.clip(u"Zero"_qs, u"v"_qs, 0.0f, h.collect());
    h.base.finish();
    h.base.finish();
    h.base.finish();
    // The two zeros compare equal but can print differently, so a key made from the plain text of
    // the number could split them. The empty queue shows that the stored clip was found.
    h.cache.clip(u"Zero"_qs, u"v"_qs, -0.0f, h.collect());   // +0 and -0 are one speed
    EXPECT_TRUE(h.base.calls.empty());
}

TEST(KokoroClipCache, EvictsLeastRecentlyUsedWithinTheBudget)
{
    struct Case { std::vector<int> sizes; QStringList kept; qint64 total; };
    // In the first case 60 + 50 = 110 exceeds 100, so t0 goes and 50 remain. In the third, both
    // clips of 30 must go before 100 fits.
    const Case cases[] = {
        {{60, 50}, {u"t1"_qs}, 50},
        {{30, 30, 30}, {u"t0"_qs, u"t1"_qs, u"t2"_qs}, 90},
        {{30, 30, 100}, {u"t2"_qs}, 100},      // exactly the budget is kept, alone
        {{30, 101}, {u"t0"_qs}, 30},           // too big: handed out, not kept
    };
    for (const Case &c : cases) {
        Harness h(100);
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            h.ask(QStringLiteral("t%1").arg(i));
            // Each synthesis ends before the next request, so age follows the index.
            h.base.finish(c.sizes[i]);
        }
        QStringList kept;
        // Keys have the form text|voice|speed; the first section gives back the text.
        for (const QString &key : h.cache.keys())
            kept << key.section(u'|', 0, 0);
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(h.cache.total(), c.total);
        EXPECT_EQ(h.results.size(), qsizetype(c.sizes.size()));
    }
}

TEST(KokoroClipCache, FailuresLeaveNothingAndCancelledJoinersRetry)
{
    Harness h;
    h.ask(u"Bad."_qs);
    h.base.fail(KokoroError::damaged(u"no model"_qs));
    EXPECT_EQ(h.results.last(), ClipResult(KokoroError::damaged(u"no model"_qs)));
    EXPECT_TRUE(h.cache.keys().isEmpty());
    EXPECT_EQ(h.cache.inFlight(), 0);
    h.ask(u"Bad."_qs);                    // the next equal request tries again
    EXPECT_EQ(h.base.calls.size(), 1u);
    h.base.finish();

    h.ask(u"Cut."_qs);
    h.ask(u"Cut."_qs);
    h.base.fail(KokoroError::cancelled());
    // "Bad." has already left a failure and a clip, so the cancellation is the third result.
    EXPECT_EQ(h.results.size(), 3);       // the starter gets the cancellation
    EXPECT_EQ(h.base.calls.size(), 1u);   // the joiner started a new synthesis
    h.base.finish();
    EXPECT_TRUE(std::holds_alternative<KokoroClip>(h.results.last()));
    // The clips of "Bad." and "Cut."; the failed and cancelled attempts added no keys.
    EXPECT_EQ(h.cache.keys().size(), 2);

    h.ask(u"Other."_qs);
    h.ask(u"Other."_qs);
    h.base.fail(KokoroError::failed(u"engine error"_qs));
    // Four results so far plus both waiters make six, and unlike after a cancellation no new
    // synthesis starts.
    EXPECT_EQ(h.results.size(), 6);       // any other failure reaches every waiter
    EXPECT_TRUE(h.base.calls.empty());
}

TEST(KokoroClipCache, EmptiesAfterIdleTimeAndOnRemoveAll)
{
    Harness h;
    h.ask(u"A."_qs);
    h.base.finish();
    h.clock.advance(599);
    h.ask(u"A."_qs);                      // a hit restarts the wait
    h.clock.advance(599);
    EXPECT_EQ(h.cache.keys().size(), 1);
    // The hit came at 599, so 599 + 1.5 = 600.5 have passed since then, just over the limit.
    // Without the restart the clip would have gone during the previous step.
    h.clock.advance(1.5);
    EXPECT_TRUE(h.cache.keys().isEmpty());
    EXPECT_EQ(h.cache.total(), 0);

    h.ask(u"B."_qs);
    h.cache.removeAll();                  // a running synthesis is kept when it ends
    h.base.finish();
    EXPECT_EQ(h.cache.keys().size(), 1);

    h.cache.cancelPending();
    EXPECT_EQ(h.base.cancels, 1);
}

TEST(KokoroClipCache, StreamingGoesThroughTheBaseOnlyWhenFresh)
{
    Harness h;
    int partials = 0;
    h.cache.streamClip(u"S."_qs, u"v"_qs, 1, [&](std::vector<float>, double) { ++partials; }, h.collect());
    ASSERT_TRUE(h.base.calls.front().streamed);
    h.base.calls.front().onPartial({0.1f}, 24000);
    h.base.finish();
    h.cache.streamClip(u"S."_qs, u"v"_qs, 1, [&](std::vector<float>, double) { ++partials; }, h.collect());
    h.clock.advance(0);
    // The second request is answered from memory with the whole clip and no partial samples, so
    // the count stays at one.
    EXPECT_EQ(partials, 1);
    EXPECT_EQ(h.results.size(), 2);
}
