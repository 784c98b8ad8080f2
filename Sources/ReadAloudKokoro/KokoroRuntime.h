#pragma once
// The one neural engine of the process: loaded on the first clip request, shared by all
// requests, unloaded 600 s after the last one finished (unless reading holds it), on request,
// or when the model is removed.

#include <ReadAloudKokoro/KokoroEngine.h>
#include <Foundation/Clock.h>
#include <QList>
#include <QObject>

class KokoroClipCache;

class KokoroRuntime final : public QObject, public KokoroSynthesizing {
    Q_OBJECT
public:
    static constexpr double idleSeconds = 600;

    // Over the neural-voice folder; `maker` may be none (then every request fails as not installed).
    KokoroRuntime(QString root, KokoroEngineMaker *maker, Clock &clock = Clock::real(), QObject *parent = nullptr);
    ~KokoroRuntime() override;

    static KokoroRuntime &shared();
    // The shared clip cache over the shared runtime.
    static KokoroClipCache &cache();

    void clip(const QString &text, const QString &voice, float speed, Done done) override;
    // Exactly clip(): this runtime reports no partial samples.
    void streamClip(const QString &text, const QString &voice, float speed, Partial onPartial, Done done) override;
    void cancelPending() override {}

    // Cancels a load in progress (its engine, should it still finish, is cleaned up, not kept)
    // and cleans up the loaded engine; `done` runs once that is over.
    void unload(std::function<void()> done = {});
    void setHeld(bool held);
    // Up to `turns` waits of 50 ms while requests run, then `done`.
    void waitWhileBusy(int turns, std::function<void()> done);
    // Runs `action` as soon as no request runs (at once when none does).
    void whenIdle(std::function<void()> action);

    const QString &root() const { return m_root; }
    int busy() const { return m_busy; }
    bool held() const { return m_held; }
    bool isLoaded() const { return m_manager != nullptr; }
    bool isLoading() const { return m_loading != nullptr; }
    bool idleUnloadPending() const { return m_idle.isActive(); }

private:
    struct Load;
    using Ready = std::function<void(std::shared_ptr<KokoroEngine> engine, std::optional<KokoroError> error)>;

    void loaded(const QString &voice, Ready ready);
    void requestEnded();
    void scheduleIdleUnload();

    QString m_root;
    KokoroEngineMaker *m_maker;
    Clock &m_clock;
    std::shared_ptr<KokoroEngine> m_manager;
    std::shared_ptr<Load> m_loading;
    TimerHandle m_idle;
    int m_busy = 0;
    bool m_held = false;
    QList<std::function<void()>> m_whenIdle;
};
