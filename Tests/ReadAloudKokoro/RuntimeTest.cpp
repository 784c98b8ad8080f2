#include <ReadAloudKokoro/KokoroClipCache.h>
#include <ReadAloudKokoro/KokoroModelStore.h>
#include <ReadAloudKokoro/KokoroRuntime.h>

#include "KokoroFakes.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
struct Harness {
    QTemporaryDir dir;
    QString root = dir.filePath(u"Kokoro"_qs);
    VirtualClock clock;
    FakeMaker maker;
    KokoroRuntime runtime{root, &maker, clock};
    QList<ClipResult> results;
    KokoroSynthesizing::Done collect()
    {
        return [this](ClipResult r) { results << r; };
    }
};
} // namespace

TEST(KokoroRuntime, LoadsOnceForConcurrentRequestsAndAgainAfterAFailure)
{
    Harness h;
    h.runtime.clip(u"One."_qs, u"bf_emma"_qs, 1, h.collect());
    h.runtime.clip(u"Two."_qs, u"am_puck"_qs, 1.5f, h.collect());
    EXPECT_EQ(h.maker.created, 1);
    EXPECT_EQ(h.runtime.busy(), 2);
    EXPECT_EQ(h.maker.log->lines, (QStringList{u"root "_qs + h.root, u"offline"_qs,
                                               u"create bf_emma "_qs + h.root + u"/Models"_qs, u"initialise bf_emma"_qs}));
    h.maker.initialised();
    h.maker.synthesised();
    h.maker.synthesised();
    EXPECT_EQ(h.maker.log->lines.mid(4), (QStringList{u"synthesize One. bf_emma 1"_qs, u"synthesize Two. am_puck 1.5"_qs}));
    ASSERT_EQ(h.results.size(), 2);
    EXPECT_EQ(std::get<KokoroClip>(h.results[0]), clipOf(u"One."_qs));
    EXPECT_EQ(h.runtime.busy(), 0);

    Harness failing;
    failing.runtime.clip(u"One."_qs, u"af_heart"_qs, 1, failing.collect());
    failing.runtime.clip(u"Two."_qs, u"af_heart"_qs, 1, failing.collect());
    failing.maker.initialised(u"weights missing"_qs);
    EXPECT_EQ(failing.results, (QList<ClipResult>{KokoroError::damaged(u"weights missing"_qs),
                                                  KokoroError::damaged(u"weights missing"_qs)}));
    EXPECT_FALSE(failing.runtime.isLoading());
    EXPECT_EQ(failing.runtime.busy(), 0);
    failing.runtime.clip(u"Three."_qs, u"af_heart"_qs, 1, failing.collect());
    EXPECT_EQ(failing.maker.created, 2);

    Harness synthesisError;
    synthesisError.runtime.clip(u"One."_qs, u"af_heart"_qs, 1, synthesisError.collect());
    synthesisError.maker.initialised();
    synthesisError.maker.synthesised(KokoroError::failed(u"bad text"_qs));
    EXPECT_EQ(synthesisError.results.last(), ClipResult(KokoroError::failed(u"bad text"_qs)));
    EXPECT_EQ(synthesisError.runtime.busy(), 0);
    EXPECT_TRUE(synthesisError.runtime.idleUnloadPending());
}

TEST(KokoroRuntime, UnloadDuringALoadIsNotUndone)
{
    Harness h;
    h.runtime.clip(u"One."_qs, u"af_heart"_qs, 1, h.collect());
    h.runtime.unload();
    EXPECT_EQ(h.results, QList<ClipResult>{KokoroError::cancelled()});
    EXPECT_FALSE(h.runtime.isLoading());
    h.maker.initialised();                 // the engine finishes loading anyway
    EXPECT_FALSE(h.runtime.isLoaded());    // the unload stands: the engine is cleaned up
    EXPECT_EQ(h.maker.log->lines.last(), u"clean up"_qs);
    h.runtime.clip(u"Two."_qs, u"af_heart"_qs, 1, h.collect());
    EXPECT_EQ(h.maker.created, 2);
}

TEST(KokoroRuntime, IdleUnloadAfter600SecondsUnlessHeld)
{
    Harness h;
    h.runtime.clip(u"One."_qs, u"af_heart"_qs, 1, h.collect());
    h.maker.initialised();
    h.maker.synthesised();
    EXPECT_TRUE(h.runtime.isLoaded());
    h.clock.advance(599.9);
    EXPECT_TRUE(h.runtime.isLoaded());
    h.clock.advance(0.2);
    EXPECT_FALSE(h.runtime.isLoaded());
    EXPECT_EQ(h.maker.log->lines.last(), u"clean up"_qs);

    h.runtime.clip(u"Two."_qs, u"af_heart"_qs, 1, h.collect());
    h.maker.initialised();
    h.maker.synthesised();
    h.clock.advance(300);
    h.runtime.setHeld(true);               // a hold cancels the pending unload
    EXPECT_FALSE(h.runtime.idleUnloadPending());
    h.clock.advance(1000);
    EXPECT_TRUE(h.runtime.isLoaded());
    h.runtime.setHeld(false);              // released with nothing running: a new 600 s wait
    h.clock.advance(599);
    EXPECT_TRUE(h.runtime.isLoaded());
    h.clock.advance(2);
    EXPECT_FALSE(h.runtime.isLoaded());

    Harness busy;                          // a request still running keeps the engine
    busy.runtime.clip(u"One."_qs, u"af_heart"_qs, 1, busy.collect());
    busy.maker.initialised();
    busy.clock.advance(2000);
    EXPECT_TRUE(busy.runtime.isLoaded());
}

TEST(KokoroRuntime, WithoutAnEngineEveryRequestIsNotInstalled)
{
    VirtualClock clock;
    KokoroRuntime runtime(u"/nowhere/Kokoro"_qs, nullptr, clock);
    QList<ClipResult> results;
    runtime.clip(u"One."_qs, u"af_heart"_qs, 1, [&](ClipResult r) { results << r; });
    clock.advance(0);
    EXPECT_EQ(results, QList<ClipResult>{KokoroError::notInstalled()});
    EXPECT_EQ(runtime.busy(), 0);
    runtime.setHeld(true);
    runtime.unload();
    EXPECT_FALSE(runtime.isLoaded());
}

TEST(ReadAloudModels, JobsRunInOrderAndUnloadNowClearsTheHold)
{
    Harness h;
    ReadAloudModels models(h.runtime);
    h.runtime.clip(u"One."_qs, u"af_heart"_qs, 1, h.collect());
    h.maker.initialised();
    models.setHeld(true);
    EXPECT_TRUE(h.runtime.held());
    models.unloadNow();                    // waits while the request runs
    models.setHeld(true);                  // queued behind the unload
    h.clock.advance(0.5);
    EXPECT_TRUE(h.runtime.isLoaded());
    EXPECT_FALSE(h.runtime.held());
    h.maker.synthesised();
    h.clock.advance(0.05);
    EXPECT_FALSE(h.runtime.isLoaded());
    EXPECT_TRUE(h.runtime.held());         // the later hold ran after the unload

    Harness stuck;                         // 200 waits of 50 ms at most, then it unloads anyway
    ReadAloudModels stuckModels(stuck.runtime);
    stuck.runtime.clip(u"One."_qs, u"af_heart"_qs, 1, stuck.collect());
    stuck.maker.initialised();
    stuckModels.unloadNow();
    stuck.clock.advance(9.9);
    EXPECT_TRUE(stuck.runtime.isLoaded());
    stuck.clock.advance(0.2);
    EXPECT_FALSE(stuck.runtime.isLoaded());

    EXPECT_FALSE(models.watchesMemoryPressure());
    qputenv("READALOUD_TTS_MEMORY_PRESSURE", "0");
    models.setHeld(true);
    EXPECT_FALSE(models.watchesMemoryPressure());
    qputenv("READALOUD_TTS_MEMORY_PRESSURE", "1");
    models.setHeld(true);                  // checked again at the next hold
    EXPECT_TRUE(models.watchesMemoryPressure());
    qunsetenv("READALOUD_TTS_MEMORY_PRESSURE");
}

class ModelStore : public ::testing::Test {
protected:
    Harness h;
    KokoroClipCache cache{h.runtime, 1000, 600, h.clock};
    void SetUp() override { QDir().mkpath(h.root + u"/Models"_qs); }
    void writeMarker() { QFile(h.root + u"/.complete"_qs).open(QIODevice::WriteOnly); }
};

TEST_F(ModelStore, MarkerDecidesTheStartStateAndDamageRemovesIt)
{
    EXPECT_EQ(KokoroModelStore(h.root, h.runtime, cache).state().kind, KokoroModelStore::State::Kind::notInstalled);
    QDir().mkpath(h.root + u"/.complete"_qs);     // a directory counts: only existence is tested
    EXPECT_EQ(KokoroModelStore(h.root, h.runtime, cache).state().kind, KokoroModelStore::State::Kind::installed);
    QDir().rmdir(h.root + u"/.complete"_qs);
    writeMarker();

    KokoroModelStore store(h.root, h.runtime, cache);
    for (const std::optional<KokoroError> &error :
         {std::optional<KokoroError>{}, std::optional(KokoroError::notInstalled()), std::optional(KokoroError::timedOut()),
          std::optional(KokoroError::audioUnavailable()), std::optional(KokoroError::failed(u"x"_qs))})
        store.markFailed(error);
    EXPECT_TRUE(store.failedThisRun());
    EXPECT_EQ(store.state().kind, KokoroModelStore::State::Kind::installed);

    store.setTask([] {});
    store.markFailed(KokoroError::damaged(u"x"_qs));
    EXPECT_EQ(store.state().kind, KokoroModelStore::State::Kind::installed);
    store.cancelTask();
    store.markFailed(KokoroError::damaged(u"x"_qs));
    EXPECT_EQ(store.state().kind, KokoroModelStore::State::Kind::damaged);
    EXPECT_FALSE(QFile::exists(h.root + u"/.complete"_qs));
}

TEST_F(ModelStore, RemovalWaitsForRunningSynthesesBeforeDeleting)
{
    writeMarker();
    KokoroModelStore store(h.root, h.runtime, cache);
    int stops = 0;
    store.setStopReading([&] { ++stops; });
    store.setTask([] {});
    store.remove();                        // an installer task is running: only remembered
    EXPECT_EQ(stops, 0);
    store.cancelTask();

    h.runtime.clip(u"One."_qs, u"af_heart"_qs, 1, h.collect());
    h.maker.initialised();
    bool done = false;
    store.remove([&] { done = true; });
    EXPECT_EQ(stops, 1);                   // at once, before any waiting
    h.clock.advance(10.1);                 // gave up waiting and unloaded ...
    EXPECT_FALSE(h.runtime.isLoaded());
    EXPECT_TRUE(QDir(h.root).exists());    // ... but the files stay while the synthesis runs
    EXPECT_FALSE(done);
    h.maker.synthesised();
    EXPECT_TRUE(done);
    EXPECT_EQ(store.state().kind, KokoroModelStore::State::Kind::notInstalled);
    EXPECT_FALSE(QDir(h.root).exists());   // below the temporary folder: allowed
}

TEST_F(ModelStore, RemovalNeverFollowsALinkOutOfTheFolder)
{
    QTemporaryDir elsewhere(QDir::homePath() + u"/.lw-test-XXXXXX"_qs);
    QFile(elsewhere.filePath(u"keep.txt"_qs)).open(QIODevice::WriteOnly);
    QFile::link(elsewhere.path(), h.root + u"/Models/linked"_qs);
    KokoroModelStore store(h.root, h.runtime, cache);
    bool done = false;
    store.remove([&] { done = true; });
    h.clock.advance(0.1);
    EXPECT_TRUE(done);
    EXPECT_FALSE(QDir(h.root).exists());
    EXPECT_TRUE(QFile::exists(elsewhere.filePath(u"keep.txt"_qs)));

    QDir().mkpath(elsewhere.filePath(u"Kokoro"_qs));   // outside support and temporary folders
    KokoroModelStore outside(elsewhere.filePath(u"Kokoro"_qs), h.runtime, cache);
    outside.remove();
    h.clock.advance(0.1);
    EXPECT_TRUE(QDir(elsewhere.filePath(u"Kokoro"_qs)).exists());
    EXPECT_EQ(outside.state().kind, KokoroModelStore::State::Kind::notInstalled);
}
