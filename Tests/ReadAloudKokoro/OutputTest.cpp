/*
 * Tests the output that turns queued utterances into clips and plays them in order, and then the
 * audio sink beneath it. Requests wait in FakeSynth and playback is written to a text log by
 * FakeKokoroSink; a test ends a synthesis with synth.finish() and a playing item with
 * sink->finish(). Timers follow the virtual clock, while the playback position is set by hand
 * through the sink's now, so the two do not move together. Events, failures and changes of the
 * preparing state gather in Harness.
 */
#include <ReadAloudKokoro/KokoroSpeechOutput.h>

#include "../ReadAloudKit/Fakes.h"
#include "KokoroFakes.h"
#include <gtest/gtest.h>

namespace {

// Plays nothing and keeps one completion callback at a time. The position stays where play() or
// the test puts it.
class FakeKokoroSink : public KokoroSink {
public:
    QStringList log;
    bool canPlay = true;
    std::optional<double> now;
    std::function<void()> done;
    float lastVolume = -1;

    bool play(const KokoroClip &clip, double silence, float volume, std::function<void()> finished) override
    {
        log << QStringLiteral("play %1 +%2").arg(clip.samples.size()).arg(silence);
        lastVolume = volume;
        // A refused play is still logged, but its callback is not kept, so it never completes.
        if (!canPlay)
            return false;
        done = std::move(finished);
        now = 0;
        return true;
    }
    // Streaming leaves now and lastVolume untouched; tests of position and volume therefore use
    // whole clips.
    bool beginStream(double rate, float) override
    {
        log << QStringLiteral("begin %1").arg(rate);
        return canPlay;
    }
    void schedule(const std::vector<float> &samples, qint64) override { log << QStringLiteral("schedule %1").arg(samples.size()); }
    void endStream(double silence, std::function<void()> finished) override
    {
        log << QStringLiteral("end +%1").arg(silence);
        done = std::move(finished);
    }
    std::optional<double> time() const override { return now; }
    void fullStop() override { log << u"full stop"_qs; }
    void lightStop() override { log << u"light stop"_qs; }
    void pauseNode() override { log << u"pause"_qs; }
    void playNode() override { log << u"play"_qs; }
    void setNodeVolume(float v) override { log << QStringLiteral("volume %1").arg(v); }
    // The callback may start the next item, which stores its own callback in done. Emptying done
    // first keeps that new one from being lost.
    void finish() { std::exchange(done, nullptr)(); }
};

// Without a text the index goes into the sentence, so that waiting requests can be told apart. The
// 0.2 is the pause after the sentence, which the sink's log shows as "+0.2".
PreparedUtterance utterance(int index, QString text = {}, float rate = 1, std::optional<QString> voice = {},
                            std::optional<float> volume = {})
{
    if (text.isEmpty())
        text = QStringLiteral("Sentence number %1.").arg(index);
    return {index, text, 0.2, {ReadAloudEngine::kokoro, voice, rate, volume}, false};
}

// The output is built from synth, sink and clock, so these are declared first. The callbacks refer
// to the harness itself, which must stay in place.
struct Harness {
    VirtualClock clock;
    FakeSynth synth;
    std::shared_ptr<FakeKokoroSink> sink = std::make_shared<FakeKokoroSink>();
    KokoroSpeechOutput output;
    QList<SpeechEvent> events;
    QList<KokoroError> failures;
    QList<bool> preparing;

    explicit Harness(int lookahead = 2) : output(synth, sink, clock, lookahead)
    {
        output.setOnEvent([this](const SpeechEvent &e) { events << e; });
        output.onFailure = [this](const KokoroError &e) { failures << e; };
        output.onPreparing = [this](bool p) { preparing << p; };
    }
    // Lists the requests still waiting, since an answered one has left the queue.
    QStringList requested() const
    {
        QStringList out;
        for (const FakeSynth::Call &c : synth.calls)
            out << c.text;
        return out;
    }
};

} // namespace

TEST(KokoroSpeechOutput, LookAheadIsTunedWithAFloorOfOne)
{
    EXPECT_EQ(KokoroSpeechOutput::lookahead(0), 1);
    EXPECT_EQ(KokoroSpeechOutput::lookahead(1), 1);
    EXPECT_EQ(KokoroSpeechOutput::lookahead(2), 2);
    EXPECT_EQ(KokoroSpeechOutput::lookahead(5), 5);
    EXPECT_EQ(KokoroSpeechOutput::lookahead(-3), 1);
}

TEST(KokoroSpeechOutput, SynthesisesAheadOneAtATimeAndPlaysInOrder)
{
    Harness h;
    h.output.enqueue({utterance(0), utterance(1, {}, 1, u"bm_fable"_qs), utterance(2)});
    // Three utterances are queued, but one synthesis runs at a time.
    ASSERT_EQ(h.synth.calls.size(), 1u);
    EXPECT_EQ(h.synth.calls[0].voice, u"af_heart"_qs);       // no voice: the default voice
    EXPECT_TRUE(h.synth.calls[0].streamed);                  // the head of a fresh start may stream
    EXPECT_EQ(h.preparing, QList<bool>{true});
    h.synth.finish();
    EXPECT_EQ(h.events, QList<SpeechEvent>{SpeechEvent::started(0)});
    // Preparing ends as soon as there is sound to play.
    EXPECT_EQ(h.preparing, (QList<bool>{true, false}));
    EXPECT_EQ(h.requested(), QStringList{u"Sentence number 1."_qs});   // the third waits its turn
    EXPECT_EQ(h.synth.calls[0].voice, u"bm_fable"_qs);
    EXPECT_FALSE(h.synth.calls[0].streamed);
    h.synth.finish();
    EXPECT_EQ(h.requested(), QStringList{u"Sentence number 2."_qs});   // now among the first two
    // Item 0 is still playing, so the look-ahead of two covers the waiting items 1 and 2 and does
    // not count the playing one.
    h.synth.finish();
    // All clips are ready, so each completion starts the next item directly, without another
    // synthesis.
    h.sink->finish();
    h.sink->finish();
    h.sink->finish();
    EXPECT_EQ(h.events, (QList<SpeechEvent>{SpeechEvent::started(0), SpeechEvent::finished(0), SpeechEvent::started(1),
                                            SpeechEvent::finished(1), SpeechEvent::started(2), SpeechEvent::finished(2)}));
    EXPECT_EQ(h.sink->log.last(), u"full stop"_qs);          // the queue ran out
    EXPECT_TRUE(h.failures.isEmpty());
}

TEST(KokoroSpeechOutput, StreamsTheFirstClipOnlyWhenAllowed)
{
    struct Case { float rate; bool stretched; bool playing; bool streams; };
    // A rate of 1.005 still counts as normal speed. At 1.5 streaming needs streamsStretched, and
    // behind a playing item there is none even at normal speed.
    const Case cases[] = {
        {1.005f, false, false, true}, {1.5f, false, false, false}, {1.5f, true, false, true}, {1.0f, false, true, false},
    };
    for (const Case &c : cases) {
        Harness h;
        // Must be set before enqueue, which makes the request and decides there whether it is
        // streamed.
        h.output.streamsStretched = c.stretched;
        if (c.playing) {
            h.output.enqueue({utterance(9)});
            h.synth.finish();
        }
        h.output.enqueue({utterance(0, {}, c.rate)});
        ASSERT_FALSE(h.synth.calls.empty());
        EXPECT_EQ(h.synth.calls.back().streamed, c.streams) << c.rate;
    }

    Harness h;                          // partial samples start the item before its clip is whole
    h.output.enqueue({utterance(0)});
    // The first part opens the stream and starts the item; the second is just scheduled behind it.
    h.synth.calls[0].onPartial({0.1f, 0.2f}, 24000);
    h.synth.calls[0].onPartial({0.3f}, 24000);
    EXPECT_EQ(h.events, QList<SpeechEvent>{SpeechEvent::started(0)});
    h.synth.finish();
    // The finished clip is not played again. Its arrival closes the stream, with the pause added
    // at the end.
    EXPECT_EQ(h.sink->log, (QStringList{u"begin 24000"_qs, u"schedule 2"_qs, u"schedule 1"_qs, u"end +0.2"_qs}));
    h.sink->finish();
    EXPECT_EQ(h.events.last(), SpeechEvent::finished(0));
}

TEST(KokoroSpeechOutput, PausesAndFlushesAtTheNextWordStart)
{
    // "Hello there, friend!" over 2 s: words start at 0, 0.6 and 1.3 s.
    EXPECT_EQ(KokoroTiming::wordStarts(u"Hello there, friend!"_qs, 2.0), (std::vector<double>{0.0, 0.6, 1.3}));
    // Starts follow the position in the text: 20 characters over 2 s take 0.1 s each, so index 6
    // gives 0.6 and index 13 gives 1.3. Without text or duration there are no starts.
    EXPECT_TRUE(KokoroTiming::wordStarts(u""_qs, 2.0).empty());
    EXPECT_TRUE(KokoroTiming::wordStarts(u"Hello"_qs, 0).empty());

    // Answers with a whole clip and no parts, so the length is known and word starts can be worked
    // out.
    auto playing = [](Harness &h) {
        h.output.enqueue({utterance(0, u"Hello there, friend!"_qs)});
        h.synth.finish(48000);          // 2 s at 24 kHz
    };
    {
        Harness h;
        playing(h);
        h.sink->now = 0.35;
        h.output.pause();
        // From 0.35 the next word starts at 0.6, so the pause is due after 0.25 s: not at 0.249,
        // but one millisecond later.
        h.clock.advance(0.249);
        EXPECT_FALSE(h.sink->log.contains(u"pause"_qs));
        h.clock.advance(0.001);
        EXPECT_EQ(h.sink->log.last(), u"pause"_qs);
        h.output.resume();
        EXPECT_EQ(h.sink->log.last(), u"play"_qs);
    }
    {
        Harness h;                      // the next word is 1 s ahead: 0.4 s at most
        playing(h);
        h.sink->now = 0.61;
        h.output.pause();
        // At 0.61 the word at 0.6 has just passed and the next one, at 1.3, is 0.69 s away. That
        // is beyond the limit, so the pause comes after 0.4 s in the middle of a word.
        h.clock.advance(0.399);
        EXPECT_FALSE(h.sink->log.contains(u"pause"_qs));
        h.clock.advance(0.001);
        EXPECT_TRUE(h.sink->log.contains(u"pause"_qs));
    }
    {
        Harness h;                      // resumed before the word came: never paused
        playing(h);
        h.sink->now = 0.35;
        h.output.pause();
        h.output.resume();
        // The pause would have come after 0.25 s; a full second shows that resume() really dropped
        // it.
        h.clock.advance(1);
        EXPECT_FALSE(h.sink->log.contains(u"pause"_qs));
    }
    {
        Harness h;                      // a flush waits 0.6 s at most
        playing(h);
        h.sink->now = 0.61;
        int flushed = 0;
        h.output.flush([&] { ++flushed; });
        // The same 0.69 s exceed the flush limit too, which is longer than the one for a pause.
        h.clock.advance(0.599);
        EXPECT_EQ(flushed, 0);
        h.clock.advance(0.001);
        EXPECT_EQ(flushed, 1);
        EXPECT_EQ(h.sink->log.last(), u"light stop"_qs);
        // Called directly, so the callback stays in place. It belongs to playback that the flush
        // ended and must not report item 0 as finished.
        h.sink->done();                 // the old play's completion: a dropped generation
        EXPECT_EQ(h.events, QList<SpeechEvent>{SpeechEvent::started(0)});
    }
    {
        Harness h;                      // streaming, no clip yet: at once
        h.output.enqueue({utterance(0)});
        h.synth.calls[0].onPartial({0.1f}, 24000);
        int flushed = 0;
        h.output.flush([&] { ++flushed; });
        // Without a whole clip there is no length and so no word start to wait for. The callback
        // still needs the clock to run, if only by zero.
        h.clock.advance(0);
        EXPECT_EQ(flushed, 1);
    }
}

TEST(KokoroSpeechOutput, DroppedWorkEndsWithoutEffect)
{
    Harness h;
    h.output.enqueue({utterance(0), utterance(1)});
    int flushed = 0;
    h.output.flush([&] { ++flushed; });   // nothing playing: at once
    // With nothing playing, the callback runs inside flush(), without the clock.
    EXPECT_EQ(flushed, 1);
    EXPECT_EQ(h.synth.cancels, 1);
    // The fake counts the cancellation but keeps the request, so it can still answer late. Such an
    // answer must neither play nor raise an event.
    h.synth.finish();                     // the synthesis ends after the flush
    EXPECT_TRUE(h.events.isEmpty());
    EXPECT_FALSE(h.sink->log.join(u' ').contains(u"play"_qs));

    h.output.enqueue({utterance(2)});
    h.output.stop();
    // After stop() a late clip is ignored in the same way.
    h.synth.finish();
    EXPECT_TRUE(h.events.isEmpty());
}

TEST(KokoroSpeechOutput, FailuresStopEverythingAndAreReported)
{
    Harness slow;
    // Set before enqueue, because the waiting time is counted from the request.
    slow.output.timeout = 5;
    slow.output.enqueue({utterance(0)});
    int flushed = 0;
    slow.clock.advance(4.9);
    EXPECT_TRUE(slow.failures.isEmpty());
    // 4.9 + 0.1 reaches the limit of 5, and the failure appears exactly then.
    slow.clock.advance(0.1);
    EXPECT_EQ(slow.failures, QList<KokoroError>{KokoroError::timedOut()});
    EXPECT_EQ(slow.sink->log.last(), u"full stop"_qs);
    slow.synth.finish();                  // too late
    EXPECT_TRUE(slow.events.isEmpty());
    EXPECT_EQ(flushed, 0);

    Harness deaf;
    deaf.sink->canPlay = false;
    deaf.output.enqueue({utterance(0)});
    // The synthesis succeeds here; it is the sink's refusal that becomes the failure.
    deaf.synth.finish();
    EXPECT_EQ(deaf.failures, QList<KokoroError>{KokoroError::audioUnavailable()});
    EXPECT_EQ(KokoroError::audioUnavailable().description(), u"The audio output could not start."_qs);

    Harness broken;
    broken.output.enqueue({utterance(0)});
    // The synthesizer's error is passed on unchanged, so its reason reaches the description.
    broken.synth.fail(KokoroError::damaged(u"bad weights"_qs));
    EXPECT_EQ(broken.failures, QList<KokoroError>{KokoroError::damaged(u"bad weights"_qs)});
    EXPECT_EQ(broken.failures[0].description(), u"The Kokoro files could not be loaded (bad weights)."_qs);
}

TEST(KokoroSpeechOutput, PrefetchesWhenTheQueueHasItsClipsAndVolumeOverrides)
{
    Harness h;
    h.output.enqueue({utterance(0, {}, 1, {}, 0.3f)});
    h.output.prefetch({utterance(10), utterance(20)});
    EXPECT_EQ(h.synth.calls.size(), 1u);  // the queue comes first
    h.synth.finish();
    EXPECT_EQ(h.sink->lastVolume, 0.3f);
    // The queue now has its clip, so prefetching begins, one text at a time and in the given
    // order.
    EXPECT_EQ(h.requested(), QStringList{u"Sentence number 10."_qs});
    // A failed prefetch is skipped and the next text is tried. The same error for a queued
    // utterance would be reported and stop the output.
    h.synth.fail(KokoroError::failed(u"ignored"_qs));
    EXPECT_EQ(h.requested(), QStringList{u"Sentence number 20."_qs});
    h.synth.finish();
    EXPECT_TRUE(h.failures.isEmpty());

    EXPECT_TRUE(h.output.prefetches());
    // The volume is limited to 1 and reaches the sink at once, while item 0 is playing.
    EXPECT_TRUE(h.output.setVolume(1.5f));
    EXPECT_EQ(h.sink->log.last(), u"volume 1"_qs);
    // Item 0 must end first, or the next clip would wait and lastVolume would still show the old
    // play.
    h.sink->finish();
    h.output.enqueue({utterance(1, {}, 1, {}, 0.2f)});
    h.synth.finish();
    EXPECT_EQ(h.sink->lastVolume, 1.0f);  // the output's volume wins over the utterance's
}

TEST(KokoroAudioSink, PlaysClipsWithTheirSilenceThroughTheOutput)
{
    VirtualClock clock;
    auto device = std::make_shared<FakeSink>();
    KokoroAudioSink sink(device, clock);
    int first = 0, second = 0;
    ASSERT_TRUE(sink.play(clipOf(u"a"_qs, 2400), 0.5, 0.8f, [&] { ++first; }));
    // The pause of 0.5 s at 24000 samples a second adds 12000 silent samples to the 2400 of the
    // clip.
    EXPECT_EQ(device->written, 2400 + 12000);
    EXPECT_EQ(device->rate, 24000);
    ASSERT_TRUE(sink.play(clipOf(u"b"_qs, 2400), 0.1, 1, [&] { ++second; }));   // replaces the first
    // The second clip lasts 0.1 s and its pause another 0.1 s, so after 0.1 s it is still in its
    // silence and not finished. The device and the clock are moved separately: the device plays,
    // and the clock lets the sink notice.
    device->play(0.1);
    EXPECT_NEAR(*sink.time(), 0.1, 1e-9);
    clock.advance(0.1);
    EXPECT_EQ(second, 0);
    device->play(1);
    clock.advance(0.1);
    // A replaced clip never reports its end; its callback is dropped, not called early.
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    int silent = 0;                       // no samples but a pause: the silence plays, then it ends
    ASSERT_TRUE(sink.play(KokoroClip{{}, 24000}, 0.2, 1, [&] { ++silent; }));
    device->play(1);
    clock.advance(0.1);
    EXPECT_EQ(silent, 1);
    // With neither samples nor a pause there is nothing to play, so the call is refused.
    EXPECT_FALSE(sink.play(KokoroClip{{}, 24000}, 0, 1, [] {}));

    device->canStart = false;             // no audio device
    EXPECT_FALSE(sink.play(clipOf(u"c"_qs), 0.2, 1, [] {}));
    // A failed start leaves no position behind, not even that of the clip before.
    EXPECT_EQ(sink.time(), std::nullopt);
}
