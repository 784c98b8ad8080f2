#include <Speech/SpeechSynthesizer.h>

#include <Audio/AudioSink.h>
#include <algorithm>
#include <cmath>

SpeechSynthesizer::SpeechSynthesizer(SpeechEngine &renderer, std::shared_ptr<AudioSink> sink, Clock &clock,
                                     QObject *parent)
    : QObject(parent), m_renderer(renderer), m_sink(std::move(sink)), m_clock(clock)
{
    m_sink->onFailure = [this] { fail(Failure::audioOutput); };
}

SpeechSynthesizer::~SpeechSynthesizer()
{
    for (Item &item : m_items)
        item.render.request_stop();
    m_sink->onFailure = nullptr;
    m_sink->stop();
}

SpeechSynthesizer::UtteranceID SpeechSynthesizer::speak(Utterance utterance)
{
    Item item;
    item.id = m_nextID++;
    item.utterance = std::move(utterance);
    const UtteranceID id = item.id;
    item.render = m_renderer.render({item.utterance.text, item.utterance.voice, item.utterance.rate}, this,
                                    [this, id](SpeechAudio audio) { rendered(id, std::move(audio)); });
    m_items.push_back(std::move(item));
    return id;
}

void SpeechSynthesizer::rendered(UtteranceID id, SpeechAudio audio)
{
    const auto it = std::find_if(m_items.begin(), m_items.end(), [id](const Item &i) { return i.id == id; });
    if (it == m_items.end())
        return;
    it->audio = std::move(audio);
    if (!m_pump.isActive())
        m_pump = m_clock.after(0, this, [this] { pump(); });
}

void SpeechSynthesizer::pump()
{
    for (Item &item : m_items) {
        if (item.start >= 0)
            continue;
        if (!item.audio)
            break;
        const SpeechAudio &audio = *item.audio;
        if (audio.sampleRate <= 0) {
            fail(Failure::synthesis);
            return;
        }
        if (m_sink->isStarted() && m_sink->sampleRate() != audio.sampleRate) {
            // Another rate: wait until what is playing has played out, then reopen.
            if (&item != &m_items.front())
                break;
            m_sink->stop();
        }
        if (!m_sink->isStarted()) {
            if (!m_sink->start(audio.sampleRate)) {
                fail(Failure::audioOutput);
                return;
            }
            m_written = 0;
        }
        const float volume = std::clamp(item.utterance.volume, 0.0f, 1.0f);
        const qint64 silence = std::llround(std::max(0.0, item.utterance.postDelay) * audio.sampleRate);
        std::vector<qint16> pcm;
        pcm.reserve(audio.samples.size() + size_t(silence));
        for (qint16 s : audio.samples)
            pcm.push_back(qint16(std::lround(s * volume)));
        pcm.resize(audio.samples.size() + size_t(silence), 0);
        item.start = m_written;
        item.speechEnd = item.start + qint64(audio.samples.size());
        item.end = item.speechEnd + silence;
        m_written = item.end;
        m_sink->write(pcm);
    }
    scheduleTick();
}

void SpeechSynthesizer::scheduleTick()
{
    if (m_tick.isActive() || m_items.empty())
        return;
    if (m_paused || (m_items.front().start < 0 && !m_pauseAt))
        return;   // nothing to follow until audio arrives or playing resumes
    m_tick = m_clock.after(tick, this, [this] { onTick(); });
}

void SpeechSynthesizer::onTick()
{
    const qint64 played = m_sink->isStarted() ? m_sink->playedFrames() : 0;
    // Nothing at or past a pause boundary is reported before playing resumes.
    const qint64 horizon = m_pauseAt ? std::min(played, *m_pauseAt - 1) : played;
    std::vector<Event> events;
    size_t done = 0;
    for (Item &item : m_items) {
        if (item.start < 0)
            break;
        if (!item.started) {
            if (horizon < item.start)
                break;
            item.started = true;
            events.push_back({Event::start, item.id});
        }
        const std::vector<SpeechWord> &words = item.audio->words;
        while (item.nextWord < words.size()
               && horizon >= item.start + std::min(words[item.nextWord].frame, item.speechEnd - item.start)) {
            events.push_back({Event::word, item.id, words[item.nextWord].range, item.utterance.text});
            ++item.nextWord;
        }
        if (!item.finished && horizon >= item.speechEnd) {
            item.finished = true;
            events.push_back({Event::finish, item.id});
        }
        if (!item.finished || horizon < item.end)
            break;
        ++done;
    }
    m_items.erase(m_items.begin(), m_items.begin() + qsizetype(done));
    if (m_pauseAt && played >= *m_pauseAt) {
        m_pauseAt.reset();
        m_paused = true;
        m_sink->pause();
        events.push_back({Event::pause});
    }
    post(std::move(events));
    scheduleTick();
}

bool SpeechSynthesizer::pauseAtWordBoundary()
{
    if (m_items.empty())
        return false;
    if (m_paused || m_pauseAt)
        return true;
    const qint64 played = m_sink->isStarted() ? m_sink->playedFrames() : 0;
    qint64 boundary = played;
    for (const Item &item : m_items) {
        if (item.start < 0 || played >= item.end)
            continue;
        if (played >= item.start && played < item.speechEnd) {
            boundary = item.speechEnd;
            for (const SpeechWord &w : item.audio->words)
                if (item.start + w.frame > played) {
                    boundary = item.start + w.frame;
                    break;
                }
        }
        break;
    }
    m_pauseAt = boundary;
    scheduleTick();
    return true;
}

void SpeechSynthesizer::continueSpeaking()
{
    m_pauseAt.reset();
    if (m_paused) {
        m_paused = false;
        m_sink->resume();
    }
    scheduleTick();
}

void SpeechSynthesizer::stopSpeaking()
{
    ++m_generation;
    for (Item &item : m_items)
        item.render.request_stop();
    m_items.clear();
    m_pauseAt.reset();
    m_paused = false;
    m_tick.cancel();
    m_pump.cancel();
    m_sink->stop();
    m_written = 0;
}

void SpeechSynthesizer::fail(Failure failure)
{
    stopSpeaking();
    Event event{Event::fail};
    event.failure = failure;
    post({event});
}

void SpeechSynthesizer::post(std::vector<Event> events)
{
    if (events.empty())
        return;
    const quint64 generation = m_generation;
    m_clock.after(0, this, [this, generation, events = std::move(events)] {
        for (const Event &e : events) {
            if (generation != m_generation)
                return;
            switch (e.kind) {
            case Event::start: if (didStart) didStart(e.id); break;
            case Event::word: if (willSpeak) willSpeak(e.id, e.range, e.text); break;
            case Event::finish: if (didFinish) didFinish(e.id); break;
            case Event::pause: if (didPause) didPause(); break;
            case Event::fail: if (didFail) didFail(e.failure); break;
            }
        }
    });
}
