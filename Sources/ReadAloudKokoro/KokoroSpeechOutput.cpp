/*
 * Turns a queue of utterances into clips and plays them in order, with one queue synthesis and one
 * current item at a time. Two steps drive each other: synthesizeAhead() makes the next missing
 * clip, and startNextIfIdle() plays the head of the queue once its clip is there; a finished clip
 * or a finished synthesis runs both. Pausing and flushing wait for a word boundary while a clip
 * plays. Dropping the queue raises m_generation, and callbacks created under an older generation
 * then do nothing, which is what makes late results harmless.
 */
#include <ReadAloudKokoro/KokoroSpeechOutput.h>

#include <ReadAloudKokoro/KokoroFolders.h>
#include <ReadAloudKokoro/KokoroVoices.h>
#include <Foundation/Defaults.h>
#include <QPointer>
#include <algorithm>
#include <cmath>

int KokoroSpeechOutput::lookahead(qint64 tuned)
{
    // Keeps the window between 1 and 1000: 0 gives 1, 2 stays 2, and 5000 gives 1000.
    return tuned < 2 ? 1 : int(std::min<qint64>(tuned, 1000));
}

int KokoroSpeechOutput::lookahead()
{
    static const int value =
        lookahead(ReadAloudTuning::integer(QStringLiteral("LOOKAHEAD"), 2, Defaults::standard()));
    return value;
}

KokoroSpeechOutput::KokoroSpeechOutput(KokoroSynthesizing &synth, std::shared_ptr<KokoroSink> sink, Clock &clock,
                                       int lookahead, QObject *parent)
    : QObject(parent), m_synth(synth), m_sink(std::move(sink)), m_clock(clock), m_lookahead(lookahead)
{
}

QString KokoroSpeechOutput::voiceOf(const PreparedUtterance &u)
{
    return u.settings.voiceID.value_or(KokoroVoices::defaultVoice);
}

float KokoroSpeechOutput::volumeFor(const PreparedUtterance &u) const
{
    // A volume set through setVolume() overrides the utterance's own, for later clips too.
    return m_volume ? *m_volume : u.settings.volume.value_or(1.0f);
}

void KokoroSpeechOutput::setPreparing(bool preparing)
{
    if (m_preparing == preparing)
        return;
    m_preparing = preparing;
    if (onPreparing)
        onPreparing(preparing);
}

void KokoroSpeechOutput::enqueue(const QList<PreparedUtterance> &utterances)
{
    if (utterances.isEmpty())
        return;
    for (const PreparedUtterance &u : utterances)
        m_queue.append(std::make_shared<Item>(Item{u, std::nullopt, {}, false}));
    startNextIfIdle();
    synthesizeAhead();
}

void KokoroSpeechOutput::startNextIfIdle()
{
    // A pause or a pending flush blocks the next clip even when the current one ends before its
    // word boundary is reached.
    if (m_current || m_paused || m_pendingFlush)
        return;
    if (m_queue.isEmpty()) {
        setPreparing(false);
        m_sink->fullStop();
        return;
    }
    // Nothing to play yet. The synthesis callback calls this method again once the clip is there.
    if (!m_queue.first()->clip) {
        setPreparing(true);
        return;
    }
    const ItemPtr item = m_queue.takeFirst();
    // Set before play, because the finished handler accepts only the item that is current.
    m_current = item;
    if (!m_sink->play(*item->clip, item->u.pauseAfter, volumeFor(item->u), finishedHandler(item))) {
        fail(KokoroError::audioUnavailable());
        return;
    }
    setPreparing(false);
    emitEvent(SpeechEvent::started(item->u.index));
    synthesizeAhead();
}

// Shared by whole clips and streams. Checking both generation and item keeps a late completion
// from ending a different item.
std::function<void()> KokoroSpeechOutput::finishedHandler(ItemPtr item)
{
    return [self = QPointer<KokoroSpeechOutput>(this), generation = m_generation, item] {
        if (!self || generation != self->m_generation || self->m_current != item)
            return;
        self->m_current = nullptr;
        self->emitEvent(SpeechEvent::finished(item->u.index));
        self->startNextIfIdle();
        self->synthesizeAhead();
    };
}

void KokoroSpeechOutput::synthesizeAhead()
{
    if (m_synthesizing)
        return;
    ItemPtr item;
    // Only the first m_lookahead queued items count. With 2 and a queue of A, B, C where A has its
    // clip, B is made now, and C waits until A leaves the queue.
    for (qsizetype i = 0; i < std::min<qsizetype>(m_lookahead, m_queue.size()); ++i)
        if (!m_queue[i]->clip) {
            item = m_queue[i];
            break;
        }
    if (!item) {
        nextPrefetch();
        return;
    }
    m_synthesizing = true;
    const quint64 generation = m_generation;
    QPointer<KokoroSpeechOutput> self(this);
    m_watchdog.cancel();
    // One slow clip fails the whole output, not just its item, because fail() drops the queue. A
    // synthesis that has ended or belongs to an older generation is ignored.
    m_watchdog = m_clock.after(timeout, this, [this, generation, item] {
        if (generation != m_generation || !m_synthesizing || item->clip)
            return;
        m_synthesizing = false;
        fail(KokoroError::timedOut());
    });
    // Only a clip that could start playing at once is streamed: head of the queue, nothing
    // current, no pause or flush. The rate must also be within about 0.01 of 1, so 1.25 is made
    // whole unless streamsStretched is set.
    const bool streams = !m_pendingFlush && !m_paused && item == m_queue.first() && streamsFirstClip && !m_current
        && (std::abs(item->u.settings.rate - 1.0f) <= 0.01f || streamsStretched);
    auto done = [self, generation, item](ClipResult result) {
        if (!self || generation != self->m_generation)
            return;
        self->m_watchdog.cancel();
        self->m_synthesizing = false;
        if (const KokoroError *error = std::get_if<KokoroError>(&result)) {
            self->fail(*error);
            return;
        }
        item->clip = std::get<KokoroClip>(std::move(result));
        item->starts = KokoroTiming::wordStarts(item->u.text, item->clip->duration());
        // A streamed item is already playing, so its end is announced only now, when all its
        // samples are known. The handler is the one play() would have received.
        if (item->streaming)
            self->m_sink->endStream(item->u.pauseAfter, self->finishedHandler(item));
        self->startNextIfIdle();
        self->synthesizeAhead();
    };
    if (streams)
        m_synth.streamClip(item->u.text, voiceOf(item->u), item->u.settings.rate,
                           [self, generation, item](std::vector<float> samples, double rate) {
                               if (self && generation == self->m_generation)
                                   self->partial(item, samples, rate);
                           },
                           done);
    else
        m_synth.clip(item->u.text, voiceOf(item->u), item->u.settings.rate, done);
}

// The first accepted samples move the item from the queue to m_current, and later ones are just
// appended. An item that never begins streaming keeps its place and is played whole once its clip
// arrives.
void KokoroSpeechOutput::partial(const ItemPtr &item, const std::vector<float> &samples, double rate)
{
    if (!item->streaming) {
        if (m_current || m_paused || m_pendingFlush)
            return;
        if (m_queue.isEmpty() || m_queue.first() != item)
            return;
        if (!m_sink->beginStream(rate, volumeFor(item->u)))
            return;
        m_queue.removeFirst();
        m_current = item;
        item->streaming = true;
        setPreparing(false);
        emitEvent(SpeechEvent::started(item->u.index));
    }
    m_sink->schedule(samples, 0);
}

// Runs the action at the next estimated word start, but after at most cap seconds. With starts 0,
// 0.4 and 1.0 and 0.5 s played, the wait is 0.5 s, cut to 0.4 for a pause and left whole for a
// flush. After the last word the clip's end is the target. A stream whose clip is unfinished has
// no word starts yet, so the delay is 0.
void KokoroSpeechOutput::atNextWord(double cap, std::function<void()> action)
{
    m_boundary.cancel();
    double delay = 0;
    const std::optional<double> time = m_sink->time();
    if (m_current && m_current->clip && time) {
        const double duration = m_current->clip->duration();
        const auto next = std::find_if(m_current->starts.begin(), m_current->starts.end(),
                                       [&](double s) { return s > *time; });
        delay = std::clamp((next == m_current->starts.end() ? duration : *next) - *time, 0.0, cap);
    }
    m_boundary = m_clock.after(delay, this, std::move(action));
}

void KokoroSpeechOutput::nextPrefetch()
{
    if (m_prefetching || m_synthesizing || m_pendingFlush || m_prefetchList.isEmpty())
        return;
    // Clips for the queue come first: prefetching waits while any item in the window lacks one.
    for (qsizetype i = 0; i < std::min<qsizetype>(m_lookahead, m_queue.size()); ++i)
        if (!m_queue[i]->clip)
            return;
    const PreparedUtterance u = m_prefetchList.takeFirst();
    m_prefetching = true;
    // The result is ignored here, so a prefetch helps only where m_synth keeps its clips.
    m_synth.clip(u.text, voiceOf(u), u.settings.rate, [self = QPointer<KokoroSpeechOutput>(this)](ClipResult) {
        if (!self)
            return;
        self->m_prefetching = false;
        self->nextPrefetch();
    });
}

void KokoroSpeechOutput::prefetch(const QList<PreparedUtterance> &utterances)
{
    // Replaces the targets not yet started; one already being made runs on.
    m_prefetchList = utterances;
    nextPrefetch();
}

void KokoroSpeechOutput::pause()
{
    if (m_pendingFlush || m_paused)
        return;
    // Takes effect at once for the queue, while the sound runs on to the boundary. Resuming before
    // then cancels the pending pause.
    m_paused = true;
    if (!m_current)
        return;
    atNextWord(0.4, [this, generation = m_generation] {
        if (generation == m_generation && m_paused)
            m_sink->pauseNode();
    });
}

void KokoroSpeechOutput::resume()
{
    if (m_pendingFlush || !m_paused)
        return;
    m_paused = false;
    m_boundary.cancel();
    if (!m_current)
        startNextIfIdle();
    else
        m_sink->playNode();
}

void KokoroSpeechOutput::flush(std::function<void()> then)
{
    const bool inProgress = bool(m_pendingFlush);
    // A second flush replaces the completion but keeps the boundary already set, so only the
    // latest completion runs.
    m_pendingFlush = std::move(then);
    if (inProgress)
        return;
    if (!m_current || m_paused) {
        m_boundary.cancel();
        // Taken out before the drop and called after it, so the completion finds an empty,
        // unpaused output and may enqueue at once.
        const auto completion = std::exchange(m_pendingFlush, nullptr);
        dropAll();
        completion();
        return;
    }
    atNextWord(0.6, [this] { finishFlush(); });
}

void KokoroSpeechOutput::finishFlush()
{
    m_boundary.cancel();
    if (!m_pendingFlush)
        return;
    const auto completion = std::exchange(m_pendingFlush, nullptr);
    dropAll();
    completion();
}

void KokoroSpeechOutput::dropAll()
{
    // Disowns the synthesis still running, so m_synthesizing can be cleared and a new one started
    // without waiting for it.
    ++m_generation;
    if (cancelsStale)
        m_synth.cancelPending();
    m_watchdog.cancel();
    m_queue.clear();
    m_prefetchList.clear();
    m_current = nullptr;
    m_paused = false;
    m_synthesizing = false;
    m_sink->lightStop();
    setPreparing(false);
}

void KokoroSpeechOutput::stop()
{
    m_boundary.cancel();
    // The completion of a pending flush is discarded without being run.
    m_pendingFlush = nullptr;
    dropAll();
}

void KokoroSpeechOutput::fail(const KokoroError &error)
{
    m_boundary.cancel();
    m_pendingFlush = nullptr;
    dropAll();
    // dropAll() leaves the sink ready for more; after a failure it is released as well. onFailure
    // comes last, when the state is already reset.
    m_sink->fullStop();
    if (onFailure)
        onFailure(error);
}

bool KokoroSpeechOutput::setVolume(float volume)
{
    m_volume = std::clamp(volume, 0.0f, 1.0f);
    m_sink->setNodeVolume(*m_volume);
    return true;
}
