/*
 * Checks how utterances are split between the system output and a neural one that is made on
 * demand. The harness gives the router two fake outputs that log their calls, and counts how often
 * the maker and the fallback callback run. The router keeps track of the output in use, and flush,
 * volume and prefetch depend on it, so the later steps of a test rely on the engine of the last
 * enqueue.
 */
#include <Output/ReadAloudSpeechRouter.h>

#include "Fakes.h"
#include "Printers.h"
#include <gtest/gtest.h>

namespace {

PreparedUtterance utterance(int index, ReadAloudEngine engine)
{
    return {index, QStringLiteral("Sentence %1.").arg(index), 0.2, {engine, std::nullopt, 1, std::nullopt}, false};
}

struct Harness {
    std::shared_ptr<FakeOutput> system = std::make_shared<FakeOutput>();
    std::shared_ptr<FakeOutput> neural = std::make_shared<FakeOutput>();
    bool neuralWorks = true;
    int makerCalls = 0;
    int fallbacks = 0;
    // The maker and the fallback callback both capture this, so a harness must stay where it was
    // built and not be copied or moved. The fakes are declared first because the router is given
    // system while it is being constructed.
    ReadAloudSpeechRouter router{system, [this]() -> std::shared_ptr<SpeechOutput> {
                                     ++makerCalls;
                                     return neuralWorks ? neural : nullptr;
                                 }};
    Harness(bool works = true) : neuralWorks(works)
    {
        router.onFallback = [this] { ++fallbacks; };
    }
};

const auto system_ = ReadAloudEngine::system;
const auto kokoro = ReadAloudEngine::kokoro;

} // namespace

TEST(ReadAloudSpeechRouter, RunsGoToTheirEnginesOutputs)
{
    Harness h;
    // An empty list neither makes the neural output nor changes the active engine.
    h.router.enqueue({});
    EXPECT_EQ(h.makerCalls, 0);
    EXPECT_EQ(h.router.active(), system_);

    // Neighbours with the same engine go out as one call, so 0 and 1 travel together. At each
    // change of engine the output being left is stopped before the next run is handed over.
    h.router.enqueue({utterance(0, system_), utterance(1, system_), utterance(2, kokoro), utterance(3, system_)});
    EXPECT_EQ(h.system->log, (QStringList{u"enqueue 0,1"_qs, u"stop"_qs, u"enqueue 3"_qs}));
    EXPECT_EQ(h.neural->log, (QStringList{u"enqueue 2"_qs, u"stop"_qs}));
    EXPECT_EQ(h.router.active(), system_);
    EXPECT_EQ(h.makerCalls, 1);
    EXPECT_EQ(h.fallbacks, 0);
}

TEST(ReadAloudSpeechRouter, MissingOutputFallsBackToTheSystemVoice)
{
    Harness h(false);
    // The missing engine ends the whole call: utterance 1 is not enqueued either, although the
    // system output could take it.
    h.router.enqueue({utterance(0, kokoro), utterance(1, system_)});
    EXPECT_EQ(h.system->log, QStringList{u"stop"_qs});   // stopped, and nothing spoken
    EXPECT_EQ(h.fallbacks, 1);
    EXPECT_EQ(h.router.active(), system_);
    EXPECT_EQ(h.router.fallbackEngine(), kokoro);

    h.router.enqueue({utterance(2, kokoro)});
    EXPECT_EQ(h.makerCalls, 1);                          // an absent output is remembered
    EXPECT_EQ(h.fallbacks, 2);

    h.router.enqueue({utterance(3, ReadAloudEngine::qwen)});   // no maker at all
    EXPECT_EQ(h.fallbacks, 3);
    EXPECT_EQ(h.router.fallbackEngine(), ReadAloudEngine::qwen);

    // A fallback does not block the router; the next list for the system voice is spoken as usual.
    h.router.enqueue({utterance(4, system_)});
    EXPECT_EQ(h.system->log.last(), u"enqueue 4"_qs);
}

TEST(ReadAloudSpeechRouter, FlushStopVolumePrefetchAndEvents)
{
    Harness h;
    int flushed = 0;
    // The neural output has not been made yet, so only the system output is involved and making
    // one is not needed to flush.
    h.router.flush([&] { ++flushed; });
    EXPECT_EQ(flushed, 1);
    EXPECT_EQ(h.system->log, QStringList{u"flush"_qs});

    QList<SpeechEvent> events;
    h.router.setOnEvent([&](const SpeechEvent &e) { events << e; });
    h.router.enqueue({utterance(5, kokoro)});
    h.neural->send(SpeechEvent::started(5));             // the output made later got the handler
    h.system->send(SpeechEvent::finished(1));
    EXPECT_EQ(events, (QList<SpeechEvent>{SpeechEvent::started(5), SpeechEvent::finished(1)}));

    h.neural->volumeAnswer = true;
    h.neural->wantsPrefetch = true;
    // Volume and prefetching are answered by the active output, now the neural one. Prefetch
    // passes on just the utterances for that engine, so 8 arrives and 7 is left out.
    EXPECT_TRUE(h.router.setVolume(0.5));
    EXPECT_TRUE(h.router.prefetches());
    h.router.prefetch({utterance(7, system_), utterance(8, kokoro)});
    ASSERT_EQ(h.neural->prefetched.size(), 1);
    EXPECT_EQ(h.neural->prefetched[0].index, 8);

    h.system->log.clear();
    h.neural->log.clear();
    // The active output is flushed, which lets it finish gracefully, while the other is stopped
    // outright.
    h.router.flush([&] { ++flushed; });
    EXPECT_EQ(h.system->log, QStringList{u"stop"_qs});
    EXPECT_EQ(h.neural->log, QStringList{u"flush"_qs});
    h.router.pause();
    EXPECT_EQ(h.neural->log.last(), u"pause"_qs);

    h.router.enqueue({utterance(9, system_)});
    EXPECT_FALSE(h.router.setVolume(0.5));               // the system voice takes volume per utterance
    EXPECT_FALSE(h.router.prefetches());
    h.neural->prefetched.clear();
    h.router.prefetch({utterance(10, kokoro)});
    EXPECT_TRUE(h.neural->prefetched.isEmpty());

    h.system->log.clear();
    h.neural->log.clear();
    // Unlike pause and flush, stop reaches both outputs whichever is active.
    h.router.stop();
    EXPECT_EQ(h.system->log, QStringList{u"stop"_qs});
    EXPECT_EQ(h.neural->log, QStringList{u"stop"_qs});

    // Clearing the handler must reach both outputs too: the count stays at the two events seen
    // earlier.
    h.router.setOnEvent(nullptr);
    h.neural->send(SpeechEvent::started(5));
    h.system->send(SpeechEvent::started(5));
    EXPECT_EQ(events.size(), 2);
}

