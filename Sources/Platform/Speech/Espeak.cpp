#include <Speech/Espeak.h>

#include <Speech/WordAlignment.h>
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>
#include <future>
#include <mutex>
#include <thread>

int SpeechRate::wordsPerMinute(float rate)
{
    const double r = std::isfinite(rate) ? rate : standard;
    return int(std::lround(std::clamp(175.0 * r / standard, 80.0, 450.0)));
}

namespace {

struct Collected {
    std::vector<qint16> samples;
    std::vector<EngineWord> words;
    std::stop_token stop;
    int sampleRate = 0;
};

int collect(short *wav, int count, espeak_EVENT *events)
{
    if (!events)
        return 0;
    auto *into = static_cast<Collected *>(events->user_data);
    if (!into)
        return 0;
    if (wav && count > 0)
        into->samples.insert(into->samples.end(), wav, wav + count);
    for (espeak_EVENT *e = events; e->type != espeakEVENT_LIST_TERMINATED; ++e)
        if (e->type == espeakEVENT_WORD && e->text_position > 0)
            into->words.push_back({qsizetype(e->text_position - 1),
                                   qint64(e->audio_position) * into->sampleRate / 1000});
    return into->stop.stop_requested() ? 1 : 0;
}

QString firstLanguage(const char *languages)
{
    // A list of (priority byte, name) pairs, each name ending in a zero byte.
    if (!languages || !languages[0])
        return {};
    return QString::fromUtf8(languages + 1);
}

} // namespace

struct Espeak::Worker {
    struct Job {
        SpeechRequest request;
        std::stop_token stop;
        std::function<void(SpeechAudio)> finished;   // on the worker thread
    };

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool quitting = false;
    std::promise<void> readyPromise;
    bool available = false;
    int sampleRate = 0;
    QList<SpeechVoice> voices;
    std::thread thread;

    Worker()
    {
        std::future<void> ready = readyPromise.get_future();
        thread = std::thread([this] { run(); });
        ready.wait();
    }

    ~Worker()
    {
        {
            std::lock_guard lock(mutex);
            quitting = true;
        }
        wake.notify_all();
        thread.join();
    }

    void start()
    {
        espeak_ng_InitializePath(nullptr);
        espeak_ng_ERROR_CONTEXT context = nullptr;
        if (espeak_ng_Initialize(&context) != ENS_OK) {
            espeak_ng_ClearErrorContext(&context);
            return;
        }
        if (espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr) != ENS_OK)
            return;
        sampleRate = espeak_ng_GetSampleRate();
        espeak_SetSynthCallback(collect);
        for (const espeak_VOICE **v = espeak_ListVoices(nullptr); v && *v; ++v)
            voices.append({QString::fromUtf8((*v)->identifier), QString::fromUtf8((*v)->name),
                           firstLanguage((*v)->languages)});
        available = sampleRate > 0 && espeak_ng_SetVoiceByName("en") == ENS_OK;
    }

    SpeechAudio synthesize(const SpeechRequest &request, std::stop_token stop)
    {
        SpeechAudio audio;
        if (!available || stop.stop_requested())
            return audio;
        const bool known = std::any_of(voices.begin(), voices.end(),
                                       [&](const SpeechVoice &v) { return v.identifier == request.voice; });
        if (!known || espeak_ng_SetVoiceByFile(request.voice.toUtf8().constData()) != ENS_OK)
            espeak_ng_SetVoiceByName("en");
        espeak_ng_SetParameter(espeakRATE, SpeechRate::wordsPerMinute(request.rate), 0);
        Collected collected;
        collected.stop = stop;
        collected.sampleRate = sampleRate;
        const QByteArray text = request.text.toUtf8();
        const espeak_ng_STATUS status = espeak_ng_Synthesize(text.constData(), size_t(text.size()) + 1, 0, POS_CHARACTER,
                                                             0, espeakCHARS_UTF8, nullptr, &collected);
        if (status != ENS_OK || stop.stop_requested())
            return audio;
        audio.sampleRate = sampleRate;
        audio.words = alignWords(request.text, collected.words, qint64(collected.samples.size()));
        audio.samples = std::move(collected.samples);
        return audio;
    }

    void run()
    {
        start();
        readyPromise.set_value();
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return quitting || !jobs.empty(); });
                if (quitting)
                    break;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job.finished(synthesize(job.request, job.stop));
        }
        if (available)
            espeak_ng_Terminate();
    }

    void submit(Job job)
    {
        {
            std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
        }
        wake.notify_one();
    }
};

Espeak &Espeak::shared()
{
    static Espeak instance;
    return instance;
}

Espeak::Espeak() : m_worker(std::make_unique<Worker>()) {}

Espeak::~Espeak() = default;

bool Espeak::isAvailable() const
{
    return m_worker->available;
}

QList<SpeechVoice> Espeak::voices() const
{
    return m_worker->voices;
}

std::optional<SpeechVoice> Espeak::voice(const QString &identifier) const
{
    for (const SpeechVoice &v : m_worker->voices)
        if (v.identifier == identifier)
            return v;
    return std::nullopt;
}

std::stop_source Espeak::render(SpeechRequest request, QObject *context, std::function<void(SpeechAudio)> done)
{
    std::stop_source source;
    // The context is looked at on the main thread only; the worker merely posts there.
    QPointer<QObject> target(context);
    m_worker->submit({std::move(request), source.get_token(),
                      [target, stop = source.get_token(), done = std::move(done)](SpeechAudio audio) {
                          QCoreApplication *app = QCoreApplication::instance();
                          if (!app || stop.stop_requested())
                              return;
                          QMetaObject::invokeMethod(
                              app,
                              [target, stop, done, audio = std::move(audio)]() mutable {
                                  if (target && !stop.stop_requested())
                                      done(std::move(audio));
                              },
                              Qt::QueuedConnection);
                      }});
    return source;
}

SpeechAudio Espeak::renderNow(const SpeechRequest &request, std::stop_token stop)
{
    auto result = std::make_shared<std::promise<SpeechAudio>>();
    std::future<SpeechAudio> future = result->get_future();
    m_worker->submit({request, stop, [result](SpeechAudio audio) { result->set_value(std::move(audio)); }});
    return future.get();
}
