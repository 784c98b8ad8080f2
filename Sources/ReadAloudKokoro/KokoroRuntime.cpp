/*
 * Counts running requests and shares one engine between them. A clip request raises the count,
 * obtains the engine through loaded(), synthesizes, and lowers the count again before its caller
 * hears the result. When the count reaches zero the idle timer starts and actions waiting for
 * idleness run. A load keeps its own shared state, so an unload can cancel it while the engine's
 * callback is still to come. There are no locks, so calls and engine callbacks must come on one
 * thread.
 */
#include <ReadAloudKokoro/KokoroRuntime.h>

#include <ReadAloudKokoro/KokoroClipCache.h>
#include <ReadAloudKokoro/KokoroFolders.h>
#include <Foundation/Defaults.h>
#include <QPointer>

namespace {
KokoroEngineMaker *installedMaker = nullptr;
}

KokoroEngineMaker *KokoroEngines::installed()
{
    return installedMaker;
}

// Must run before the first use of KokoroRuntime::shared(), which reads the maker once. The
// pointer is not owned here and has to outlive its use.
void KokoroEngines::install(KokoroEngineMaker *maker)
{
    installedMaker = maker;
}

// One load attempt, held by both the runtime and the initialise callback. Its cancelled flag tells
// a late callback that the runtime has moved on.
struct KokoroRuntime::Load {
    std::shared_ptr<KokoroEngine> engine;
    QList<Ready> waiting;
    bool cancelled = false;
};

KokoroRuntime::KokoroRuntime(QString root, KokoroEngineMaker *maker, Clock &clock, QObject *parent)
    : QObject(parent), m_root(std::move(root)), m_maker(maker), m_clock(clock)
{
}

KokoroRuntime::~KokoroRuntime()
{
    if (m_loading)
        m_loading->cancelled = true;
}

KokoroRuntime &KokoroRuntime::shared()
{
    static KokoroRuntime *runtime = new KokoroRuntime(
        KokoroFolders::applicationSupport(KokoroFolders::mainBundleID()) + QStringLiteral("Kokoro"),
        KokoroEngines::installed());
    return *runtime;
}

KokoroClipCache &KokoroRuntime::cache()
{
    static KokoroClipCache *cache = new KokoroClipCache(
        shared(), ReadAloudTuning::integer(QStringLiteral("CACHE_SAMPLES"), 12000000, Defaults::standard()), idleSeconds);
    return *cache;
}

void KokoroRuntime::clip(const QString &text, const QString &voice, float speed, Done done)
{
    m_idle.cancel();
    // Counted before the load, so that loading time also counts as busy and holds back the idle
    // unload.
    ++m_busy;
    QPointer<KokoroRuntime> self(this);
    loaded(voice, [self, text, voice, speed, done](std::shared_ptr<KokoroEngine> engine, std::optional<KokoroError> error) {
        if (!engine) {
            if (self)
                self->requestEnded();
            done(error.value_or(KokoroError::cancelled()));
            return;
        }
        // The callback holds the engine, so it outlives an unload that happens during synthesis.
        engine->synthesize(text, voice, speed, [self, done, engine](ClipResult result) {
            if (self)
                self->requestEnded();
            done(std::move(result));
        });
    });
}

void KokoroRuntime::streamClip(const QString &text, const QString &voice, float speed, Partial, Done done)
{
    clip(text, voice, speed, std::move(done));
}

void KokoroRuntime::loaded(const QString &voice, Ready ready)
{
    if (m_manager) {
        // Goes through the clock, not straight back, so the answer does not arrive inside the
        // caller's own call.
        m_clock.after(0, this, [engine = m_manager, ready] { ready(engine, std::nullopt); });
        return;
    }
    if (m_loading) {
        // Joins the running load. Only the first request's voice reaches create and initialise;
        // each request still passes its own to synthesize.
        m_loading->waiting.append(std::move(ready));
        return;
    }
    if (!m_maker) {
        m_clock.after(0, this, [ready] { ready(nullptr, KokoroError::notInstalled()); });
        return;
    }
    auto load = std::make_shared<Load>();
    load->waiting.append(std::move(ready));
    // Set before initialise, whose callback clears it and might run at once.
    m_loading = load;
    m_maker->setCacheRoot(m_root);
    m_maker->setOffline(true);
    load->engine = std::shared_ptr<KokoroEngine>(m_maker->create(voice, m_root + QStringLiteral("/Models")));
    QPointer<KokoroRuntime> self(this);
    load->engine->initialise(voice, [self, load](std::optional<QString> failure) {
        const QList<Ready> waiting = std::exchange(load->waiting, {});
        std::shared_ptr<KokoroEngine> engine = std::exchange(load->engine, nullptr);
        // This test comes before m_loading is touched, because after an unload that field may
        // already belong to a newer load.
        if (load->cancelled || !self) {
            // An unload came first: it stands, so the late engine is cleaned up, never kept.
            if (!failure)
                engine->cleanUp([engine] {});
            return;
        }
        self->m_loading = nullptr;
        if (failure) {
            for (const Ready &r : waiting)
                r(nullptr, KokoroError::damaged(*failure));
            return;
        }
        // Stored before the waiting requests are answered, so a request made from one of them
        // finds the engine. After a failure nothing is stored, and the next request starts a new
        // load.
        self->m_manager = engine;
        for (const Ready &r : waiting)
            r(engine, std::nullopt);
    });
}

void KokoroRuntime::requestEnded()
{
    if (m_busy > 0)
        --m_busy;
    if (m_busy > 0)
        return;
    // Started before the actions run, so an action that unloads also cancels this timer. The
    // action list is emptied first, so actions may add new ones.
    scheduleIdleUnload();
    for (const auto &action : std::exchange(m_whenIdle, {}))
        action();
}

void KokoroRuntime::scheduleIdleUnload()
{
    m_idle.cancel();
    m_idle = m_clock.after(idleSeconds, this, [this] {
        // Checked again when the timer fires, since it is also started while the engine is held.
        if (m_busy == 0 && !m_held)
            unload();
    });
}

void KokoroRuntime::unload(std::function<void()> done)
{
    m_idle.cancel();
    if (const std::shared_ptr<Load> load = std::exchange(m_loading, nullptr)) {
        load->cancelled = true;
        for (const Ready &r : std::exchange(load->waiting, {}))
            r(nullptr, KokoroError::cancelled());
    }
    // Taken out before the clean-up, so a request arriving meanwhile loads a new engine and does
    // not get the one being cleaned up.
    if (std::shared_ptr<KokoroEngine> engine = std::exchange(m_manager, nullptr)) {
        engine->cleanUp([engine, done] {
            if (done)
                done();
        });
        return;
    }
    if (done)
        done();
}

void KokoroRuntime::setHeld(bool held)
{
    m_held = held;
    // Releasing gives the engine a full new idle period. If requests still run, the last one to
    // end starts it.
    if (held)
        m_idle.cancel();
    else if (m_busy == 0)
        scheduleIdleUnload();
}

void KokoroRuntime::waitWhileBusy(int turns, std::function<void()> done)
{
    // Gives up when the turns run out, even if still busy: 3 turns mean checks at about 0, 50, 100
    // and 150 ms, and done runs at the last at the latest.
    if (turns <= 0 || m_busy == 0) {
        done();
        return;
    }
    m_clock.after(0.05, this, [this, turns, done] { waitWhileBusy(turns - 1, done); });
}

void KokoroRuntime::whenIdle(std::function<void()> action)
{
    if (m_busy == 0)
        action();
    else
        m_whenIdle.append(std::move(action));
}
