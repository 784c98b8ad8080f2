/*
 * Checks the system voice output against a fake engine, a fake sink and a virtual clock, so timing
 * is exact and no sound is made. An enqueued utterance is first rendered by the engine, then
 * written to the sink, and its events follow the samples the sink reports as played. Tests
 * therefore move three things separately: rendering, playback and time. The fake speech lasts 0.1
 * s, or 1000 samples, for each word, which is where the sample counts and run times come from. The
 * last test puts the router and the reading controller on top.
 */
#include <Output/ReadAloudSpeechRouter.h>
#include <Output/SystemSpeechOutput.h>
#include <Reader/ReadingController.h>

#include "Fakes.h"
#include "Printers.h"
#include <gtest/gtest.h>

namespace {

const SpeechEvent::Kind started = SpeechEvent::Kind::started;
const SpeechEvent::Kind word = SpeechEvent::Kind::word;
const SpeechEvent::Kind finished = SpeechEvent::Kind::finished;

// The pause comes last although it is stored before the settings, since few tests change it.
// Leaving out the volume means none is set, which differs from a volume of 1.
PreparedUtterance utterance(int index, QString text, std::optional<float> volume = {}, std::optional<QString> voice = {},
                            double pause = 0.2)
{
    return {index, std::move(text), pause, {ReadAloudEngine::system, std::move(voice), 0.6f, volume}, false};
}

// The output is built from the clock, engine and sink, so they are declared before it and outlive
// it. Its callbacks capture this, so a Voice must not be copied or moved.
struct Voice {
    VirtualClock clock;
    FakeEngine renderer;
    std::shared_ptr<FakeSink> sink = std::make_shared<FakeSink>();
    SystemSpeechOutput output{renderer, sink, clock};
    QList<SpeechEvent> events;
    QList<SpeechFailure> failures;
    int completions = 0;

    Voice()
    {
        output.setOnEvent([this](const SpeechEvent &e) { events << e; });
        output.onFailure = [this](SpeechFailure f) { failures << f; };
    }
    // Renders what is waiting, then lets the device play for `seconds`, tick by tick.
    void run(double seconds)
    {
        // Rendering happens once, before the loop, so a request made during the run waits for the
        // next call. Advancing by 0 runs work that is already due without moving time.
        renderer.completeAll();
        clock.advance(0);
        // The small margin keeps rounding in the sum from adding an extra tick. The sink plays
        // before the clock moves, so the output sees the new position when its timer fires.
        for (double t = 0; t < seconds - 1e-9; t += SpeechSynthesizer::tick) {
            sink->play(SpeechSynthesizer::tick);
            clock.advance(SpeechSynthesizer::tick);
        }
        // Delivers what the last tick left due, so events can be checked as soon as run returns.
        clock.advance(0);
    }
    std::function<void()> completion()
    {
        // Counts calls instead of setting a flag, so a completion called twice would show.
        return [this] { ++completions; };
    }
    QList<SpeechEvent::Kind> kinds() const
    {
        QList<SpeechEvent::Kind> out;
        for (const SpeechEvent &e : events)
            out << e.kind;
        return out;
    }
};

} // namespace

TEST(SystemSpeechOutput, SpeaksUtterancesInOrderWithWordsAsTheyArePlayed)
{
    Voice v;
    v.output.enqueue({utterance(4, u"Hello there."_qs), utterance(5, u"Bye."_qs, std::nullopt, std::nullopt, 0.6)});
    EXPECT_TRUE(v.events.isEmpty());
    v.renderer.completeAll();
    // Time alone brings out just the first word, which begins at sample 0. The second waits for
    // the device to reach sample 1000, so a stalled device does not run ahead of the sound.
    v.clock.advance(1.0);                  // the device has played nothing yet
    EXPECT_EQ(v.events, (QList<SpeechEvent>{SpeechEvent::started(4), SpeechEvent::word(4, {0, 5})}));
    v.run(0.1);
    EXPECT_EQ(v.events.last(), SpeechEvent::word(4, {6, 5}));
    v.run(2);
    EXPECT_EQ(v.events, (QList<SpeechEvent>{SpeechEvent::started(4), SpeechEvent::word(4, {0, 5}),
                                            SpeechEvent::word(4, {6, 5}), SpeechEvent::finished(4),
                                            SpeechEvent::started(5), SpeechEvent::word(5, {0, 3}),
                                            SpeechEvent::finished(5)}));
    // Speech, then each utterance's pause as silence: 0.2 s and 0.6 s at 10 kHz.
    EXPECT_EQ(v.sink->written, 2000 + 2000 + 1000 + 6000);
    EXPECT_EQ(v.output.liveCount(), 0);
    EXPECT_EQ(v.renderer.requests[0].rate, 0.6f);
}

TEST(SystemSpeechOutput, VolumeVoiceAndEmptyEnqueue)
{
    Voice v;
    v.output.enqueue({});
    EXPECT_TRUE(v.renderer.requests.isEmpty());
    // Volumes are held between 0 and 1, so 1.5 plays at full level and -0.2 is silent.
    v.output.enqueue({utterance(0, u"One"_qs, 1.5f), utterance(1, u"Two"_qs, -0.2f), utterance(2, u"Three"_qs, 0.5f),
                      utterance(3, u"Four"_qs)});
    v.run(3);
    const std::vector<qint16> &pcm = v.sink->samples;
    // One word and its pause take 1000 + 2000 samples, so the utterances begin at 0, 3000, 6000
    // and 9000.
    ASSERT_EQ(pcm.size(), 4u * 3000);
    EXPECT_EQ(pcm[0], 1000);
    EXPECT_EQ(pcm[3000], 0);
    EXPECT_EQ(pcm[6000], 500);
    EXPECT_EQ(pcm[9000], 1000);
    EXPECT_EQ(pcm[2500], 0);   // the pause after the first

    v.output.enqueue({utterance(5, u"A"_qs, {}, u"gmw/en-GB"_qs), utterance(6, u"B"_qs, {}, u"gmw/en-GB"_qs),
                      utterance(7, u"C"_qs, {}, u"nobody"_qs), utterance(8, u"D"_qs, {}, u"nobody"_qs)});
    EXPECT_EQ(v.renderer.requests[4].voice, u"gmw/en-GB"_qs);
    EXPECT_EQ(v.renderer.requests[5].voice, u"gmw/en-GB"_qs);
    EXPECT_EQ(v.renderer.requests[6].voice, u""_qs);     // unknown: the default voice speaks
    // One lookup for the known voice, whose second use is remembered, and two for the unknown one.
    EXPECT_EQ(v.renderer.lookups, 3);                   // found once; the unknown one is looked up again
}

TEST(SystemSpeechOutput, FlushWhenQuietOrPausedCompletesAtOnce)
{
    Voice v;
    v.output.flush(v.completion());
    EXPECT_EQ(v.completions, 1);

    v.output.enqueue({utterance(0, u"One two three four"_qs)});
    v.run(0.14);
    v.output.pause();
    v.run(0.2);
    EXPECT_TRUE(v.sink->paused);
    const qsizetype seen = v.events.size();
    // Paused at a word boundary, there is no word to wait for, so the flush completes inside the
    // call and drops the utterance.
    v.output.flush(v.completion());
    EXPECT_EQ(v.completions, 2);
    EXPECT_EQ(v.output.liveCount(), 0);
    v.run(1);
    // The dropped utterance sends no further events, not even finished.
    EXPECT_EQ(v.events.size(), seen);
}

TEST(SystemSpeechOutput, PauseLandsOnAWordBoundaryAndResumeGoesOn)
{
    Voice v;
    v.output.enqueue({utterance(0, u"One two three four"_qs)});
    v.run(0.14);                           // inside "two"
    v.output.pause();
    v.run(0.5);
    // The pause was asked for at sample 1400. "Two" runs from 1000 to 2000, so it is heard to its
    // end, and the rest of the 0.5 s plays nothing.
    EXPECT_EQ(v.sink->played, 2000);       // stopped where "three" begins
    EXPECT_EQ(v.events.last(), SpeechEvent::word(0, {4, 3}));
    v.output.resume();
    v.run(1);
    EXPECT_EQ(v.events.last(), SpeechEvent::finished(0));
    // Four word events for four words: resuming does not announce "two" again.
    EXPECT_EQ(v.kinds().count(word), 4);
}

TEST(SystemSpeechOutput, FlushMidSentenceWaitsForTheWordAndDropsTheRest)
{
    Voice v;
    v.output.enqueue({utterance(0, u"One two three four"_qs), utterance(1, u"Next one."_qs)});
    v.run(0.14);
    v.output.flush(v.completion());
    v.output.flush(v.completion());       // replaces the first completion
    EXPECT_TRUE(v.output.isFlushing());
    // 0.14 + 0.04 = 0.18 s is still inside "two", which ends at 0.2 s. The next 0.04 s crosses
    // that point.
    v.run(0.04);
    EXPECT_EQ(v.completions, 0);
    v.run(0.04);                          // "three" would begin: paused there, then dropped
    EXPECT_EQ(v.completions, 1);
    EXPECT_FALSE(v.output.isFlushing());
    EXPECT_EQ(v.output.liveCount(), 0);
    EXPECT_EQ(v.events.last(), SpeechEvent::word(0, {4, 3}));
    v.run(2);
    EXPECT_EQ(v.completions, 1);
    EXPECT_EQ(v.events.last(), SpeechEvent::word(0, {4, 3}));   // nothing late of the dropped ones

    v.output.enqueue({utterance(2, u"Again"_qs)});             // what comes after is spoken normally
    v.run(1);
    EXPECT_EQ(v.events.last(), SpeechEvent::finished(2));
}

TEST(SystemSpeechOutput, FlushInTheLastWordWaitsForItsExpectedEnd)
{
    Voice v;
    // In the last word there is no later word boundary to pause at, so a flush has to estimate
    // when the word will end.
    v.output.enqueue({utterance(0, u"Go homeward."_qs)});
    v.renderer.completeAll();
    v.clock.advance(0);
    // Jumping to the start of the second word leaves no time between the two words, so no pace can
    // be measured from them.
    v.sink->played = 1000;                 // both words heard in one tick: the pace stays 0.06
    v.clock.advance(SpeechSynthesizer::tick);
    v.clock.advance(0);
    ASSERT_EQ(v.events.last(), SpeechEvent::word(0, {3, 8}));
    EXPECT_DOUBLE_EQ(v.output.pace().perCharacter, 0.06);
    v.clock.advance(0.2);                  // the device stalls: the utterance does not finish
    v.output.flush(v.completion());
    v.clock.advance(0.473);
    // The estimate is the word's 8 characters at the current pace, with 30 % and 0.05 s to spare,
    // less the 0.2 s since it was heard.
    EXPECT_EQ(v.completions, 0);           // waits 8 × 0.06 × 1.3 + 0.05 − 0.2 = 0.474 s
    v.clock.advance(0.001);
    EXPECT_EQ(v.completions, 1);
    EXPECT_EQ(v.sink->stops, 1);

    Voice early;                           // the utterance finishing first ends the flush
    early.output.enqueue({utterance(0, u"Go homeward."_qs), utterance(1, u"More."_qs)});
    early.renderer.completeAll();
    early.clock.advance(0);
    early.sink->played = 1000;
    early.clock.advance(SpeechSynthesizer::tick);
    early.clock.advance(0);
    early.output.flush(early.completion());
    // The end of the first utterance's speech, two words of 1000 samples. The flush completes here
    // without waiting for its estimate, and the second utterance is dropped.
    early.sink->played = 2000;
    early.clock.advance(SpeechSynthesizer::tick);
    early.clock.advance(0);
    EXPECT_EQ(early.completions, 1);
    EXPECT_EQ(early.events.last(), SpeechEvent::word(0, {3, 8}));   // no finished while flushing

    Voice longWord;                        // a long word heard just now: the wait is capped at 0.6 s
    longWord.output.enqueue({utterance(0, u"Incomprehensibilities"_qs)});
    longWord.renderer.completeAll();
    longWord.clock.advance(0);
    // The 21 characters would give 21 × 0.06 × 1.3 + 0.05 = 1.688 s, well over the cap.
    longWord.sink->played = 1;
    longWord.clock.advance(SpeechSynthesizer::tick);
    longWord.clock.advance(0);
    longWord.output.flush(longWord.completion());
    longWord.clock.advance(0.599);
    EXPECT_EQ(longWord.completions, 0);
    longWord.clock.advance(0.001);
    EXPECT_EQ(longWord.completions, 1);
}

TEST(SystemSpeechOutput, StopDropsAPendingFlushAndEverythingQueued)
{
    Voice v;
    v.output.enqueue({utterance(0, u"One two three four"_qs), utterance(1, u"Next."_qs)});
    v.run(0.14);
    v.output.flush(v.completion());
    // Stopping discards the completion without calling it, so a caller that stops during a flush
    // must not wait for it.
    v.output.stop();
    v.run(3);
    EXPECT_EQ(v.completions, 0);
    EXPECT_EQ(v.kinds(), (QList<SpeechEvent::Kind>{started, word, word}));
    EXPECT_EQ(v.output.liveCount(), 0);
}

TEST(SystemSpeechOutput, NoAudioDeviceReportsTheFailureAndNeverHangs)
{
    Voice v;
    v.sink->canStart = false;
    v.output.enqueue({utterance(0, u"Nobody hears this."_qs), utterance(1, u"Nor this."_qs)});
    v.output.flush(v.completion());       // while still waiting for audio
    // The engine is not asked to deliver here, so the sink is never started. The flush still
    // completes, and as no start has failed there is no failure to report.
    v.clock.advance(0.1);
    EXPECT_EQ(v.completions, 1);
    EXPECT_TRUE(v.failures.isEmpty());
    v.output.enqueue({utterance(2, u"Nobody hears this."_qs)});
    // Now the audio is rendered and the sink refuses to start. This is reported once, the
    // utterance is dropped and no started event is sent, since nothing was heard.
    v.run(0.1);
    EXPECT_EQ(v.failures, QList<SpeechFailure>{SpeechFailure::audioUnavailable});
    EXPECT_TRUE(v.events.isEmpty());
    EXPECT_EQ(v.output.liveCount(), 0);
    v.output.flush(v.completion());
    EXPECT_EQ(v.completions, 2);          // quiet again: a flush completes at once

    Voice broken;                          // the engine gave nothing to play
    broken.output.enqueue({utterance(0, u"x"_qs)});
    // An empty result counts as a fault of the voice, not of the device. The request is answered
    // by hand and then removed, so that run does not answer it a second time.
    broken.renderer.pending.front().done(SpeechAudio{});
    broken.renderer.pending.clear();
    broken.run(0.1);
    EXPECT_EQ(broken.failures, QList<SpeechFailure>{SpeechFailure::voiceUnavailable});

    Voice lost;                            // the device goes away while playing
    lost.output.enqueue({utterance(0, u"One two three"_qs)});
    lost.run(0.1);
    lost.output.flush(lost.completion());
    // Losing the device must also settle the waiting flush, or its caller would wait for a word
    // boundary that cannot come.
    lost.sink->onFailure();
    lost.run(0.1);
    EXPECT_EQ(lost.completions, 1);
    EXPECT_EQ(lost.failures, QList<SpeechFailure>{SpeechFailure::audioUnavailable});
}

TEST(SystemSpeechOutput, LastWordTest)
{
    struct Case { QString text; Text::Range range; bool last; };
    // A word is the last when no letter or digit follows it. Punctuation, symbols and emoji do not
    // count, but the "1" in "Count 1." does, and so does the "ok" after an emoji. Ranges count
    // UTF-16 units, in which an emoji takes two.
    const Case cases[] = {
        {u"Two words."_qs, {4, 5}, true},
        {u"Two words."_qs, {0, 3}, false},
        {u"He said \u201cgo\u201d."_qs, {9, 2}, true},
        {u"Count 1."_qs, {0, 5}, false},
        {u"Price \u20ac"_qs, {0, 5}, true},            // a symbol
        {u"End"_qs, {0, 3}, true},
        {u"End"_qs, {0, 40}, true},                    // past the end
        {u"Caf\u00e9 \U0001F600 ok"_qs, {0, 4}, false},
        {u"Emoji at the end \U0001F600"_qs, {13, 3}, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SystemSpeechOutput::isLastWord(c.range, c.text), c.last) << c.text.toStdString();
}

TEST(WordPace, BlendsPlausibleGapsOnly)
{
    WordPace pace;
    // The first word gives no gap to measure and just sets the starting point.
    pace.heard({10, 4}, 1, 5.0);
    pace.heard({20, 4}, 1, 6.0);                       // 0.1 s per unit
    // The new gap counts for three tenths: 0.06 + 0.3 × (0.1 − 0.06) = 0.072.
    EXPECT_NEAR(pace.perCharacter, 0.072, 1e-12);
    pace.heard({30, 4}, 1, 6.05);                      // 0.005: too fast to be real
    EXPECT_NEAR(pace.perCharacter, 0.072, 1e-12);
    // Neither of these two can be measured, since distance means nothing across utterances or
    // backwards. Both are still remembered as the last word, so the next gap starts from the right
    // place.
    pace.heard({40, 4}, 2, 7.0);                       // another utterance
    pace.heard({35, 4}, 2, 8.0);                       // a lower location
    EXPECT_NEAR(pace.perCharacter, 0.072, 1e-12);
    ASSERT_TRUE(pace.last);
    EXPECT_EQ(pace.last->location, 35);
    EXPECT_EQ(pace.last->utterance, 2u);
    EXPECT_EQ(pace.last->at, 8.0);
}

TEST(SystemSpeechOutput, DrivesTheReadingControllerThroughTheRouter)
{
    VirtualClock clock;
    FakeEngine renderer;
    auto sink = std::make_shared<FakeSink>();
    auto system = std::make_shared<SystemSpeechOutput>(renderer, sink, clock);
    auto router = std::make_shared<ReadAloudSpeechRouter>(system, [] { return nullptr; });
    ReadingController controller(router, {ReadAloudEngine::system, std::nullopt, 0.5f, std::nullopt});
    QList<std::optional<int>> sentences;
    controller.onSentence = [&](std::optional<int> i) { sentences << i; };
    QList<SpeechChunk> chunks;
    for (int i = 0; i < 6; ++i)
        chunks.append({QStringLiteral("Sentence number %1 here.").arg(i), {}, SpeechPause::sentence, {}});
    controller.load(ReadAloudPlan(chunks));

    // Unlike Voice::run, this renders on every tick, because the controller enqueues more chunks
    // as earlier ones finish.
    auto run = [&](double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += SpeechSynthesizer::tick) {
            renderer.completeAll();
            clock.advance(0);
            sink->play(SpeechSynthesizer::tick);
            clock.advance(SpeechSynthesizer::tick);
        }
    };
    controller.play(0);
    run(0.65);                 // chunk 0 has played, chunk 1 is in its second word
    EXPECT_EQ(sentences, (QList<std::optional<int>>{0, 1}));
    // The controller's position moves to 2 at once, but onSentence does not report it until the
    // flush has ended and chunk 2 is really being spoken.
    controller.skip(ReadAloudUnit::sentence, true);
    EXPECT_EQ(controller.current(), 2);
    run(0.02);
    EXPECT_EQ(sentences.size(), 2);   // the flush waits for the next word boundary first
    run(12);
    // Sentence 2 is reported once despite the skip, and an empty value marks the end of reading.
    EXPECT_EQ(sentences, (QList<std::optional<int>>{0, 1, 2, 3, 4, 5, std::nullopt}));
    EXPECT_EQ(controller.state(), ReadingController::State::idle);
}
