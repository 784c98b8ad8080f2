/*
 * Answers for the neural voice by combining three sources: the store's state, the choices kept in
 * Defaults, and whether the voice is offered on this machine. Reads go straight to those sources,
 * so nothing is cached here that could go stale, and the store's changed signal is passed on as
 * this object's own. Playback goes through a router that asks for the neural output on demand and
 * reports back when it falls back. Export is the one path meant for another thread: it queues its
 * request to this object's thread and blocks for the answer.
 */
#include <ReadAloudKokoro/KokoroReader.h>

#include <ReadAloudKokoro/KokoroEngine.h>
#include <ReadAloudKokoro/KokoroFolders.h>
#include <ReadAloudKokoro/KokoroModelStore.h>
#include <ReadAloudKokoro/KokoroClipCache.h>
#include <ReadAloudKokoro/KokoroRuntime.h>
#include <Foundation/Defaults.h>
#include <Output/ReadAloudSpeechRouter.h>
#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <chrono>
#include <future>
#include <algorithm>

KokoroReader::KokoroReader(KokoroModelStore &store, ReadAloudModels &models, KokoroSynthesizing &clips,
                           Defaults &defaults, bool offered, QObject *parent)
    : QObject(parent), m_store(store), m_models(models), m_clips(clips), m_defaults(defaults), m_offered(offered)
{
    connect(&m_store, &KokoroModelStore::changed, this, &KokoroReader::changed);
}

KokoroReader &KokoroReader::shared()
{
    // Created on first use and never deleted, so the returned reference stays valid until the
    // process ends. This also creates the shared runtime, through its cache.
    static KokoroReader *reader = new KokoroReader(KokoroModelStore::shared(), ReadAloudModels::shared(),
                                                   KokoroRuntime::cache(), Defaults::standard());
    return *reader;
}

bool KokoroReader::neuralVoiceOfferedHere()
{
    return neuralVoiceOffered();
}

KokoroReader::Status KokoroReader::status() const
{
    // Checked before the store, so a machine without the voice reports unsupported even if model
    // files are installed there.
    if (!m_offered)
        return {Status::Kind::unsupported, {}, {}};
    const KokoroModelStore::State &state = m_store.state();
    switch (state.kind) {
    case KokoroModelStore::State::Kind::downloading: return {Status::Kind::downloading, state.progress, {}};
    case KokoroModelStore::State::Kind::failed: return {Status::Kind::failed, {}, state.message};
    case KokoroModelStore::State::Kind::notInstalled: return {Status::Kind::notInstalled, {}, {}};
    case KokoroModelStore::State::Kind::installed: return {Status::Kind::installed, {}, {}};
    case KokoroModelStore::State::Kind::damaged: return {Status::Kind::damaged, {}, {}};
    }
    // Reached only for a value outside the enum; the default Status has the kind unsupported.
    return {};
}

bool KokoroReader::isReady() const
{
    return m_offered && m_store.state().kind == KokoroModelStore::State::Kind::installed;
}

bool KokoroReader::isPreparing() const
{
    return m_store.isPreparing();
}

QString KokoroReader::folder() const
{
    return m_store.root();
}

bool KokoroReader::wantsKokoro() const
{
    return ReadAloudVoices::storedEngine(m_defaults) == ReadAloudEngine::kokoro;
}

void KokoroReader::setWantsKokoro(bool wants)
{
    emit changed();
    m_defaults.set(engineKey, wants ? QStringLiteral("kokoro") : QStringLiteral("system"));
}

QString KokoroReader::voice() const
{
    return KokoroVoices::chosen(m_defaults);
}

void KokoroReader::setVoice(const QString &id)
{
    emit changed();
    m_defaults.set(voiceKey, id);
}

// The engine to use now, unlike wantsKokoro(), which gives the stored choice. With kokoro stored
// but the voice not offered, this returns system while wantsKokoro() stays true, and the stored
// choice is left as it is.
ReadAloudEngine KokoroReader::engine() const
{
    const ReadAloudEngine stored = ReadAloudVoices::storedEngine(m_defaults);
    return m_offered ? stored : ReadAloudEngine::system;
}

ReadAloudSettings KokoroReader::settings(double speed, std::optional<float> volume) const
{
    // Speed is held to 0.5 to 2.0, so 3.0 becomes 2.0 and 0.1 becomes 0.5. The engine is kokoro
    // whatever engine() says.
    return {ReadAloudEngine::kokoro, voice(), float(std::clamp(speed, 0.5, 2.0)), volume};
}

void KokoroReader::cancelDownload()
{
    m_store.cancelTask();
}

void KokoroReader::remove(std::function<void()> stopReading)
{
    m_store.setStopReading(stopReading);
    if (m_store.hasTask())
        return;
    m_store.remove();
}

std::shared_ptr<SpeechOutput> KokoroReader::makeOutput(std::shared_ptr<SpeechOutput> system)
{
    // The router is shared and may outlive this reader, so both callbacks check a guarded pointer
    // first. makeNeuralOutput is looked up when the router asks, so it may be set after this call.
    QPointer<KokoroReader> self(this);
    auto router = std::make_shared<ReadAloudSpeechRouter>(std::move(system), [self]() -> std::shared_ptr<SpeechOutput> {
        if (!self || !self->m_offered || !self->makeNeuralOutput)
            return nullptr;
        return self->makeNeuralOutput();
    });
    router->onFallback = [self] {
        if (self)
            self->report(KokoroError::notInstalled());
    };
    return router;
}

void KokoroReader::report(const KokoroError &error)
{
    // The store is marked before onFailure runs, so a handler that reads status() sees the store
    // after the failure.
    m_store.markFailed(error);
    m_store.setPreparing(false);
    if (onFailure)
        onFailure(QStringLiteral("Kokoro could not read aloud, so the system voice is reading instead. ")
                  + error.description());
}

void KokoroReader::setHeld(bool held)
{
    m_models.setHeld(held);
}

void KokoroReader::unloadNow()
{
    m_models.unloadNow();
}

KokoroClip KokoroReader::exportClip(const PreparedUtterance &utterance, double timeout)
{
    if (!m_offered)
        throw KokoroError::notInstalled();
    // Waiting on this object's own thread would keep the queued call below from running, so the
    // wait could end only by time-out.
    Q_ASSERT_X(QThread::currentThread() != thread(), "exportClip", "called on the main thread, which must serve it");
    // The clip is asked for on the main thread; whichever comes first, clip or time-out, wins.
    auto result = std::make_shared<std::promise<ClipResult>>();
    std::future<ClipResult> answer = result->get_future();
    // The promise is shared with the callback, so a clip that arrives after the time-out still has
    // somewhere to go and is dropped with it. The callback must run at most once, since a second
    // set_value throws.
    QMetaObject::invokeMethod(this, [this, utterance, result] {
        m_clips.clip(utterance.text, utterance.settings.voiceID.value_or(KokoroVoices::defaultVoice),
                     utterance.settings.rate, [result](ClipResult clip) { result->set_value(std::move(clip)); });
    }, Qt::QueuedConnection);
    // A negative timeout counts as 0.
    if (answer.wait_for(std::chrono::duration<double>(std::max(0.0, timeout))) != std::future_status::ready)
        throw KokoroError::timedOut();
    ClipResult clip = answer.get();
    if (const KokoroError *error = std::get_if<KokoroError>(&clip))
        throw *error;
    return std::get<KokoroClip>(std::move(clip));
}
