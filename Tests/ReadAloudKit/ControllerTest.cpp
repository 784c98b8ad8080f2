/*
 * Checks how a reading position, a window of upcoming chunks and a speech output work together.
 * Harness joins a ReadingController to a FakeOutput: a test calls play, skip or stop, sends
 * started and finished events back through the fake, then compares the fake's log with the
 * reported sentences and states. The order in the log matters, because a start is a flush whose
 * completion does the enqueue. The SkippingQueue tests cover the index arithmetic alone, with
 * neither controller nor output.
 */
#include <Reader/ReadingController.h>

#include "Fakes.h"
#include "Printers.h"
#include <gtest/gtest.h>

namespace {

using State = ReadingController::State;

// Two calls with the same rate give equal settings, which the update test needs to show that equal
// settings cause no work.
ReadAloudSettings settings(float rate = 0.5)
{
    return {ReadAloudEngine::system, std::nullopt, rate, std::nullopt};
}

// n chunks; paragraph ends after the given indices, sections (level 1) at the given indices.
ReadAloudPlan planOf(int n, std::set<int> paragraphEnds = {}, std::set<int> sections = {})
{
    QList<SpeechChunk> chunks;
    // A paragraph end at i makes i + 1 the next paragraph start, so ends {3, 7} over ten chunks
    // give the starts 0, 4 and 8.
    for (int i = 0; i < n; ++i)
        chunks.append({QStringLiteral("Sentence %1.").arg(i), {},
                       paragraphEnds.contains(i) ? SpeechPause::paragraph : SpeechPause::sentence,
                       sections.contains(i) ? std::optional(1) : std::nullopt});
    return ReadAloudPlan(chunks);
}

// The output must be declared before the controller, because members are initialised in
// declaration order and the controller is built from it. Both callbacks capture this, so a Harness
// has to stay where it was built.
struct Harness {
    std::shared_ptr<FakeOutput> output = std::make_shared<FakeOutput>();
    ReadingController controller{output, settings()};
    QList<std::optional<int>> sentences;
    QList<State> states;

    Harness(int n = 10, const QList<IndexRange> &runs = {}, std::set<int> paragraphEnds = {}, std::set<int> sections = {})
    {
        controller.onSentence = [this](std::optional<int> i) { sentences << i; };
        controller.onState = [this](State s) { states << s; };
        controller.load(planOf(n, paragraphEnds, sections), runs);
        // Drops whatever load caused to be logged, so that a log comparison starts with the test's
        // own first call.
        output->log.clear();
    }
    // Speaks the chunk at the head of what was enqueued and not yet finished.
    void speak(int index)
    {
        output->send(SpeechEvent::started(index));
        // {0, 8} covers "Sentence", the first word of the texts that planOf builds.
        output->send(SpeechEvent::word(index, {0, 8}));
        output->send(SpeechEvent::finished(index));
    }
};

} // namespace

TEST(SkippingQueue, NormalisesRuns)
{
    using R = IndexRange;
    struct Case { QList<R> in; int count; QList<R> out; };
    // Runs are half-open, cut to 0..count, sorted, and joined when they overlap or touch. In the
    // first case {-3, 2} becomes {0, 2}, {5, 8} and {7, 10} join to {5, 10}, and both the empty
    // {12, 12} and {40, 50}, which lies past 20, disappear.
    const Case cases[] = {
        {{{5, 8}, {-3, 2}, {7, 10}, {12, 12}, {40, 50}}, 20, {{0, 2}, {5, 10}}},
        {{{2, 4}, {4, 6}}, 20, {{2, 6}}},
        {{{3, 5}, {1, 2}, {1, 9}}, 20, {{1, 9}}},
        {{{-5, -1}, {8, 30}}, 10, {{8, 10}}},
        {{{0, 3}}, 0, {}},
        {{}, 10, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SkippingQueue::normalised(c.in, c.count), c.out);
}

TEST(SkippingQueue, QueuesAroundExcludedRuns)
{
    SkippingQueue queue(10, {{3, 5}});
    // The window holds four chunks. The run {3, 5} takes out 3 and 4, so the fourth chunk is 5.
    EXPECT_EQ(queue.start(0), (QList<int>{0, 1, 2, 5}));
    EXPECT_EQ(queue.finished(0), (SkippingQueue::Finished{{6}, false}));
    EXPECT_EQ(queue.queued(), (QList<int>{1, 2, 5, 6}));
    // Finishing 2 also retires 1, which was still waiting ahead of it. Two places become free, so
    // two chunks are added.
    EXPECT_EQ(queue.finished(2), (SkippingQueue::Finished{{7, 8}, false}));   // 1 never reported
    EXPECT_EQ(queue.queued(), (QList<int>{5, 6, 7, 8}));
    // Chunk 4 lies in the run and was not queued, so its finish gives an empty result and leaves
    // the window alone.
    EXPECT_EQ(queue.finished(4), SkippingQueue::Finished{});
    EXPECT_EQ(queue.start(3), (QList<int>{3, 4, 5, 6}));          // a start inside a run reads it
    EXPECT_EQ(queue.start(10), QList<int>{});

    SkippingQueue last(10);
    last.start(9);
    // The second member turns true when the finished chunk leaves the window empty with nothing to
    // follow, which marks the end of the reading.
    EXPECT_EQ(last.finished(9), (SkippingQueue::Finished{{}, true}));

    SkippingQueue runs(10, {{0, 2}, {5, 10}});
    // Starting at 0 opens the run {0, 2} that holds the start, while {5, 10} stays excluded.
    // Starting at 2 lies outside both runs and gives 2, 3, 4.
    EXPECT_EQ(runs.order(0), (QList<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(runs.order(2), (QList<int>{2, 3, 4}));
    EXPECT_EQ(runs.order(10), QList<int>{});
    EXPECT_EQ(runs.order(-1), QList<int>{});
    EXPECT_EQ(runs.run(7), (IndexRange{5, 10}));
    EXPECT_EQ(runs.run(3), std::nullopt);
    // The run {5, 10} reaches the end of the plan, so chunk 4 has nothing after it.
    EXPECT_EQ(runs.successor(4), std::nullopt);
}

TEST(ReadingController, PlaysThroughThePlanAndGoesIdleAtTheEnd)
{
    Harness h(6, {{2, 4}});
    h.controller.play();
    EXPECT_EQ(h.output->log, (QStringList{u"flush"_qs, u"enqueue 0,1,4,5"_qs}));
    EXPECT_EQ(h.controller.state(), State::playing);
    for (int i : {0, 1, 4, 5})
        h.speak(i);
    // The closing nullopt reports that no sentence is current any more.
    EXPECT_EQ(h.sentences, (QList<std::optional<int>>{0, 1, 4, 5, std::nullopt}));
    EXPECT_EQ(h.states, (QList<State>{State::playing, State::idle}));
    // Reaching the end puts the place back to 0, whereas stop keeps it.
    EXPECT_EQ(h.controller.current(), 0);
    // Without the run, only four of the six chunks remain. They all fit the first window, so no
    // finish adds another enqueue.
    EXPECT_EQ(h.output->enqueuedIndices(), (QList<int>{0, 1, 4, 5}));

    h.output->log.clear();
    h.controller.toggle();     // after the end, reading starts again at chunk 0
    EXPECT_EQ(h.output->log, (QStringList{u"flush"_qs, u"enqueue 0,1,4,5"_qs}));
}

TEST(ReadingController, TopsUpOneChunkPerFinishAndIgnoresStaleFinishes)
{
    Harness h(10);
    h.controller.play(2);
    EXPECT_EQ(h.output->log.last(), u"enqueue 2,3,4,5"_qs);
    h.speak(2);
    // Finishing 2 leaves 3, 4 and 5 in the window, and 6 fills it up to four again.
    EXPECT_EQ(h.output->log.last(), u"enqueue 6"_qs);
    const qsizetype before = h.output->log.size();
    h.output->send(SpeechEvent::finished(9));     // never queued: changes nothing
    h.output->send(SpeechEvent::finished(2));     // already finished
    EXPECT_EQ(h.output->log.size(), before);
    EXPECT_EQ(h.controller.state(), State::playing);
    // The place follows started events, not finished ones: chunk 3 has not started, so 2 is still
    // current.
    EXPECT_EQ(h.controller.current(), 2);
}

TEST(ReadingController, StartClampsAndOnlyTheLastPlayStarts)
{
    Harness h(20);
    h.controller.play(99);
    // 99 is clamped to the last chunk, 19, which leaves a window of one. In the same way -5
    // becomes 0 below.
    EXPECT_EQ(h.output->enqueuedIndices(), QList<int>{19});
    h.output->enqueued.clear();
    h.controller.play(-5);
    EXPECT_EQ(h.output->enqueuedIndices(), (QList<int>{0, 1, 2, 3}));

    Harness slow(20);
    // The flush now stays open until finishFlush, which leaves time for a second play before
    // anything is enqueued.
    slow.output->flushesAtOnce = false;
    slow.controller.play(4);
    slow.controller.play(9);
    EXPECT_TRUE(slow.output->enqueued.isEmpty());      // nothing before the flush ends
    slow.output->finishFlush();
    EXPECT_EQ(slow.output->enqueuedIndices(), (QList<int>{9, 10, 11, 12}));
    EXPECT_EQ(slow.output->log, (QStringList{u"flush"_qs, u"flush"_qs, u"enqueue 9,10,11,12"_qs}));

    Harness stopped(20);
    stopped.output->flushesAtOnce = false;
    stopped.controller.play(4);
    // FakeOutput::stop clears pendingFlush, so a copy is taken first. Calling the copy later shows
    // that the controller itself ignores an outdated completion.
    const auto completion = stopped.output->pendingFlush;
    stopped.controller.stop();
    completion();                                       // a completion after stop does nothing
    EXPECT_TRUE(stopped.output->enqueued.isEmpty());

    Harness empty(0);
    empty.controller.play(0);
    empty.controller.skip(ReadAloudUnit::sentence, true);
    // With no chunks, neither play nor skip reaches the output, not even with a flush.
    EXPECT_TRUE(empty.output->log.isEmpty());
    EXPECT_EQ(empty.controller.state(), State::idle);
}

TEST(ReadingController, SkipsStepOverExcludedRuns)
{
    struct Case {
        QList<IndexRange> runs;
        int from;
        ReadAloudUnit unit;
        bool forward;
        int expected;   // the current chunk afterwards
    };
    // Paragraph ends {3, 7} apply to all cases. From 1 with {4, 6} excluded, the next paragraph
    // start 4 is passed over and 8 is taken. From 7 backwards with the same run, 4 is passed over
    // and 0 is taken.
    const Case cases[] = {
        {{{3, 5}}, 2, ReadAloudUnit::sentence, true, 5},
        {{{3, 5}}, 5, ReadAloudUnit::sentence, false, 2},
        {{{0, 3}}, 3, ReadAloudUnit::sentence, false, 3},   // blocked at chunk 0: nothing happens
        {{{5, 10}}, 4, ReadAloudUnit::sentence, true, 4},   // everything after lies in a run to the end
        {{{3, 6}}, 4, ReadAloudUnit::sentence, true, 5},    // inside the run that holds the current chunk
        {{{3, 6}}, 4, ReadAloudUnit::sentence, false, 3},
        {{}, 9, ReadAloudUnit::sentence, true, 9},
        {{{4, 6}}, 1, ReadAloudUnit::paragraph, true, 8},   // paragraphs start at 0, 4, 8
        {{{8, 9}}, 5, ReadAloudUnit::paragraph, true, 5},   // no paragraph start after the run
        {{{1, 2}}, 7, ReadAloudUnit::paragraph, false, 4},
        {{{4, 6}}, 7, ReadAloudUnit::paragraph, false, 0},
    };
    for (const Case &c : cases) {
        Harness h(10, c.runs, {3, 7});
        // play moves the place by itself, without a started event, and stop keeps it there. That
        // sets c.from as the current chunk while the controller is idle.
        h.controller.play(c.from);
        h.controller.stop();
        h.sentences.clear();
        h.states.clear();
        h.output->log.clear();
        h.controller.skip(c.unit, c.forward);   // idle: only the chunk moves
        EXPECT_EQ(h.controller.current(), c.expected) << "from " << c.from << (c.forward ? " forward" : " back");
        EXPECT_TRUE(h.output->log.isEmpty());
        EXPECT_TRUE(h.sentences.isEmpty());
        EXPECT_TRUE(h.states.isEmpty());
    }
}

TEST(ReadingController, PauseResumeAndSkipWhilePaused)
{
    Harness h(10);
    h.controller.play(0);
    h.output->log.clear();
    h.controller.toggle();
    EXPECT_EQ(h.controller.state(), State::paused);
    h.controller.pause();                              // only from playing
    h.controller.toggle();
    EXPECT_EQ(h.controller.state(), State::playing);
    h.controller.resume();                             // only from paused
    h.controller.pause();
    h.controller.resume();
    EXPECT_EQ(h.output->log, (QStringList{u"pause"_qs, u"resume"_qs, u"pause"_qs, u"resume"_qs}));

    h.controller.pause();
    h.output->log.clear();
    h.controller.skip(ReadAloudUnit::sentence, true);  // a skip while paused starts playing
    EXPECT_EQ(h.controller.state(), State::playing);
    // The skip drops the paused queue with a flush and enqueues afresh, so no resume is logged.
    EXPECT_EQ(h.output->log, (QStringList{u"flush"_qs, u"enqueue 1,2,3,4"_qs}));
    // The pause while paused and the resume while playing leave no entry here, so playing and
    // paused strictly alternate.
    EXPECT_EQ(h.states, (QList<State>{State::playing, State::paused, State::playing, State::paused, State::playing,
                                      State::paused, State::playing}));
}

TEST(ReadingController, StopKeepsThePlaceAndReportsOnce)
{
    Harness h(10);
    h.controller.play(0);
    h.speak(0);
    h.output->send(SpeechEvent::started(1));
    h.controller.stop();
    h.controller.stop();
    // The second stop finds the controller idle and adds no second nullopt.
    EXPECT_EQ(h.sentences, (QList<std::optional<int>>{0, 1, std::nullopt}));
    // Chunk 1 had started but not finished, so it is still the place, and toggle reads it again
    // from its beginning.
    EXPECT_EQ(h.controller.current(), 1);
    h.output->log.clear();
    h.controller.toggle();
    EXPECT_EQ(h.output->log, (QStringList{u"flush"_qs, u"enqueue 1,2,3,4"_qs}));
}

TEST(ReadingController, NewTextsRunsAndSettings)
{
    Harness h(10, {{6, 8}});
    h.controller.play(3);
    h.output->log.clear();
    // A plan of the same size keeps both place and runs: reading restarts at 3 and still steps
    // from 5 to 8 over {6, 8}.
    h.controller.retext(planOf(10, {5}));
    EXPECT_EQ(h.output->log, (QStringList{u"stop"_qs, u"flush"_qs, u"enqueue 3,4,5,8"_qs}));
    EXPECT_EQ(h.controller.plan().paragraphStarts(), (QList<int>{0, 6}));

    h.output->log.clear();
    h.controller.skipRuns({{7, 8}, {6, 7}});            // the same runs once normalised
    EXPECT_TRUE(h.output->log.isEmpty());
    h.controller.skipRuns({{4, 5}});
    EXPECT_EQ(h.output->log, (QStringList{u"stop"_qs, u"flush"_qs, u"enqueue 3,5,6,7"_qs}));

    h.output->log.clear();
    h.controller.update(settings());                     // equal: nothing, even while playing
    EXPECT_TRUE(h.output->log.isEmpty());
    // Changed settings restart the current chunk with a flush alone. A new text or new runs log a
    // stop before the flush.
    h.controller.update(settings(0.75f));
    EXPECT_EQ(h.output->log, (QStringList{u"flush"_qs, u"enqueue 3,5,6,7"_qs}));
    EXPECT_EQ(h.output->enqueued.last().settings.rate, 0.75f);

    h.controller.pause();
    h.controller.retext(planOf(10));                     // paused ends idle
    EXPECT_EQ(h.controller.state(), State::idle);
    EXPECT_EQ(h.controller.current(), 3);

    h.controller.retext(planOf(12));                     // another size: runs dropped, idle at 0
    EXPECT_TRUE(h.controller.skipped().isEmpty());
    EXPECT_EQ(h.controller.current(), 0);
    EXPECT_EQ(h.controller.state(), State::idle);
}

TEST(ReadingController, PrefetchesSkipTargetsOnlyForOutputsThatAsk)
{
    // Paragraph starts are 0 and 11, and the only section start is 20.
    Harness h(30, {}, {10}, {20});
    h.controller.play(10);
    h.output->send(SpeechEvent::started(10));
    EXPECT_TRUE(h.output->prefetched.isEmpty());

    h.output->wantsPrefetch = true;
    h.output->send(SpeechEvent::started(10));           // next paragraph 11 is i + 1: only 20
    // The size is asserted, not just expected, because the next line reads the first element.
    ASSERT_EQ(h.output->prefetched.size(), 1);
    EXPECT_EQ(h.output->prefetched[0].index, 20);
    h.output->prefetched.clear();
    // The event names a chunk outside the window that began at 10, yet the targets are worked out
    // from the event's index, nearest first.
    h.output->send(SpeechEvent::started(2));             // paragraph 11 and section 20
    EXPECT_EQ(h.output->prefetched.size(), 2);
    EXPECT_EQ(h.output->prefetched[0].index, 11);
}
