/*
 * Tests the object that joins stored choices, model store and clip maker, and decides which voice
 * reads. Where no neural engine is offered, the wish for Kokoro is stored but the system engine
 * stays in use, and attempts to speak end as notes. Where it is offered, queued utterances go
 * through a neural output to a fake audio sink. Export blocks its calling thread while the main
 * thread does the work, so the last test runs it on a worker and processes events meanwhile.
 */
#include <ReadAloudKokoro/KokoroClipCache.h>
#include <ReadAloudKokoro/KokoroModelStore.h>
#include <ReadAloudKokoro/KokoroReader.h>
#include <ReadAloudKokoro/KokoroRuntime.h>
#include <ReadAloudKokoro/KokoroSpeechOutput.h>

#include "../ReadAloudKit/Fakes.h"
#include "KokoroFakes.h"
#include <Foundation/Defaults.h>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

namespace {
// The order of the members matters: runtime needs dir and clock, cache needs runtime, store needs
// both, and reader comes after all it is given. The reader gets clips, not cache, so its requests
// wait in the fake until the test ends them.
struct Front {
    QTemporaryDir dir;
    VirtualClock clock;
    FakeMaker maker;
    KokoroRuntime runtime{dir.filePath(u"Kokoro"_qs), nullptr, clock};
    KokoroClipCache cache{runtime, 1000, 600, clock};
    KokoroModelStore store{runtime.root(), runtime, cache};
    ReadAloudModels models{runtime};
    Defaults defaults{dir.filePath(u"d.json"_qs)};
    FakeSynth clips;
    KokoroReader reader;
    QStringList notes;

    explicit Front(bool offered = false) : reader(store, models, clips, defaults, offered)
    {
        reader.onFailure = [this](const QString &note) { notes << note; };
    }
};

PreparedUtterance kokoro(int index)
{
    return {index, u"Hello."_qs, 0.2, {ReadAloudEngine::kokoro, u"af_heart"_qs, 1, std::nullopt}, false};
}
} // namespace

TEST(KokoroReader, WithoutAnEngineTheSystemVoiceReads)
{
    EXPECT_FALSE(neuralVoiceOffered());
    Front f;
    EXPECT_EQ(f.reader.status().kind, KokoroReader::Status::Kind::unsupported);
    EXPECT_FALSE(f.reader.isReady());
    EXPECT_FALSE(f.reader.wantsKokoro());
    // The wish and the engine in use are separate: the wish is saved and reported, while engine()
    // still answers system.
    f.reader.setWantsKokoro(true);
    EXPECT_EQ(f.defaults.string(u"readaloud.speech.engine"_qs), u"kokoro"_qs);
    EXPECT_TRUE(f.reader.wantsKokoro());
    EXPECT_EQ(f.reader.engine(), ReadAloudEngine::system);

    EXPECT_THROW(
        {
            try {
                f.reader.exportClip(kokoro(0), 45);
            } catch (const KokoroError &e) {
                EXPECT_EQ(e, KokoroError::notInstalled());
                EXPECT_EQ(e.description(), u"The Kokoro voice is not downloaded."_qs);
                // EXPECT_THROW checks the type alone, so the inner handler compares the value
                // first and then throws again for the outer check.
                throw;
            }
        },
        KokoroError);

    auto system = std::make_shared<FakeOutput>();
    std::shared_ptr<SpeechOutput> output = f.reader.makeOutput(system);
    output->enqueue({kokoro(0)});
    output->enqueue({kokoro(1)});
    // Each enqueue reports its own failure, so two calls leave two equal notes.
    EXPECT_EQ(f.notes, (QStringList{u"Kokoro could not read aloud, so the system voice is reading instead. "
                                    u"The Kokoro voice is not downloaded."_qs,
                                    u"Kokoro could not read aloud, so the system voice is reading instead. "
                                    u"The Kokoro voice is not downloaded."_qs}));
    EXPECT_TRUE(f.store.failedThisRun());
    EXPECT_FALSE(f.store.isPreparing());
    // The failure is reported, but the utterances are not handed to the system output here.
    EXPECT_TRUE(system->enqueued.isEmpty());
}

TEST(KokoroReader, ChoicesAndSettings)
{
    Front f;
    EXPECT_EQ(f.reader.voice(), u"af_heart"_qs);
    // Speeds are held between 0.5 and 2: 3 becomes 2, 0.25 becomes 0.5, and 1.25 passes unchanged.
    const std::pair<double, float> speeds[] = {{3, 2.0f}, {0.25, 0.5f}, {1.25, 1.25f}};
    for (const auto &[speed, rate] : speeds) {
        const ReadAloudSettings s = f.reader.settings(speed, 0.5f);
        EXPECT_EQ(s, (ReadAloudSettings{ReadAloudEngine::kokoro, u"af_heart"_qs, rate, 0.5f}));
    }
    int changes = 0;
    QObject::connect(&f.reader, &KokoroReader::changed, [&] { ++changes; });
    f.reader.setVoice(u"bf_emma"_qs);
    EXPECT_EQ(f.reader.voice(), u"bf_emma"_qs);
    f.store.setPreparing(true);
    EXPECT_EQ(changes, 2);                // the store's changes are the front's too
    EXPECT_TRUE(f.reader.isPreparing());

    int stops = 0;
    f.reader.remove([&] { ++stops; });
    EXPECT_EQ(stops, 1);                  // at once, exactly once
    // The stop callback has already run inside remove(); the state is read after the clock has let
    // the rest finish.
    f.clock.advance(1);
    EXPECT_EQ(f.store.state().kind, KokoroModelStore::State::Kind::notInstalled);
}

TEST(KokoroReader, WhereOfferedTheNeuralOutputSpeaksAndExportClipsCome)
{
    Front f(true);
    EXPECT_EQ(f.reader.status().kind, KokoroReader::Status::Kind::notInstalled);
    f.reader.setWantsKokoro(true);
    EXPECT_EQ(f.reader.engine(), ReadAloudEngine::kokoro);
    auto sink = std::make_shared<FakeSink>();
    // Replaces the output with one that ends in a fake sink, so no audio device is needed. The
    // lambda refers to locals, which must outlive the reader's use of it.
    f.reader.makeNeuralOutput = [&]() -> std::shared_ptr<SpeechOutput> {
        return std::make_shared<KokoroSpeechOutput>(f.clips, std::make_shared<KokoroAudioSink>(sink, f.clock), f.clock, 2);
    };
    std::shared_ptr<SpeechOutput> output = f.reader.makeOutput(std::make_shared<FakeOutput>());
    output->enqueue({kokoro(0)});
    ASSERT_EQ(f.clips.calls.size(), 1u);
    EXPECT_TRUE(f.notes.isEmpty());
    f.clips.finish(2400);
    // The pause of 0.2 s at 24000 samples a second adds 4800 silent samples to the 2400 of the
    // clip.
    EXPECT_EQ(sink->written, 2400 + 4800);
    // The loop below waits for a request to appear, so the queue must start empty.
    f.clips.calls.clear();

    // QCoreApplication keeps a reference to argc and uses argv, so both must live as long as app.
    int argc = 1;
    char name[] = "ReadAloudKokoroTests";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    std::optional<KokoroClip> clip;
    std::optional<KokoroError> error;
    bool finished = false;
    // An exception that left the thread function would end the program, so the error is carried
    // out in a variable.
    std::thread exporter([&] {
        try {
            clip = f.reader.exportClip(kokoro(3), 30);
        } catch (const KokoroError &e) {
            error = e;
        }
        finished = true;
    });
    // The request reaches the fake while events are processed here. Joining first would leave the
    // exporter waiting for a main thread that is itself waiting.
    while (f.clips.calls.empty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    f.clips.finish(10);
    exporter.join();
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->samples.size(), 10u);

    std::thread late([&] {
        try {
            f.reader.exportClip(kokoro(4), 0.05);
        } catch (const KokoroError &e) {
            error = e;
        }
    });
    late.join();                          // nobody answers on the main thread: it times out
    EXPECT_EQ(error, KokoroError::timedOut());
    // Handles what the late call may have left in the event queue while the objects it uses still
    // exist.
    QCoreApplication::processEvents();
}
