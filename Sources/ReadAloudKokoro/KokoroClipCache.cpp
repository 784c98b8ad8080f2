/*
 * Answers a clip request from memory, joins it to an equal one already running, or passes it to
 * the base synthesizer. Both public calls lead to request; finished then takes the work off the
 * running list, stores a successful clip and answers the starter before those who joined.
 * m_entries is kept in order of use, with m_total as its sum of samples. Each request and each
 * successful result restarts the idle timer that empties the store.
 */
#include <ReadAloudKokoro/KokoroClipCache.h>

#include <QPointer>

KokoroClipCache::KokoroClipCache(KokoroSynthesizing &base, qint64 maxSamples, double idleSeconds, Clock &clock,
                                 QObject *parent)
    : QObject(parent), m_base(base), m_maxSamples(maxSamples), m_idleSeconds(idleSeconds), m_clock(clock)
{
}

void KokoroClipCache::clip(const QString &text, const QString &voice, float speed, Done done)
{
    request({text, voice, speed}, {std::move(done), false, {}});
}

void KokoroClipCache::streamClip(const QString &text, const QString &voice, float speed, Partial onPartial, Done done)
{
    request({text, voice, speed}, {std::move(done), true, std::move(onPartial)});
}

void KokoroClipCache::request(const Key &key, Request request)
{
    scheduleIdleClear();
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (!(m_entries[i].first == key))
            continue;
        // The last place marks the most recent use; store evicts from the front.
        m_entries.move(i, m_entries.size() - 1);
        // Going through the clock keeps the promise that callbacks come later than the call. The
        // clip is captured by value, so an eviction in between does not matter. A streaming
        // request gets no partial samples here.
        m_clock.after(0, this, [clip = m_entries.last().second, done = std::move(request.done)] { done(clip); });
        return;
    }
    for (Running &running : m_inFlight)
        if (running.key == key) {
            // A request that joins gets the final result; the partial samples go to the starter.
            running.joined.append(std::move(request));
            return;
        }
    m_inFlight.append({key, {}});
    // The cache may be destroyed before the synthesis ends; the starter is still answered then.
    QPointer<KokoroClipCache> self(this);
    auto whenDone = [self, key, request](ClipResult result) {
        if (self)
            self->finished(key, request, result);
        else
            request.done(std::move(result));
    };
    if (request.streams)
        m_base.streamClip(key.text, key.voice, key.speed, request.onPartial, whenDone);
    else
        m_base.clip(key.text, key.voice, key.speed, whenDone);
}

void KokoroClipCache::finished(const Key &key, const Request &starter, const ClipResult &result)
{
    QList<Request> joined;
    // Taken off before any callback runs, so an equal request made inside one cannot join work
    // that is already over.
    for (qsizetype i = 0; i < m_inFlight.size(); ++i)
        if (m_inFlight[i].key == key) {
            joined = m_inFlight.takeAt(i).joined;
            break;
        }
    if (const KokoroClip *clip = std::get_if<KokoroClip>(&result)) {
        store(*clip, key);
        scheduleIdleClear();
    }
    starter.done(result);
    const KokoroError *error = std::get_if<KokoroError>(&result);
    for (Request &waiter : joined) {
        if (error && error->kind == KokoroError::Kind::cancelled)
            request(key, std::move(waiter));   // the synthesis was cancelled, not this request: try again
        else
            waiter.done(result);
    }
}

void KokoroClipCache::store(const KokoroClip &clip, const Key &key)
{
    // A clip larger than the whole budget would push out everything else and then itself, so it is
    // not kept.
    const qint64 n = qint64(clip.samples.size());
    if (n > m_maxSamples)
        return;
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].first == key) {
            m_total -= qint64(m_entries[i].second.samples.size());
            m_entries.removeAt(i);
            break;
        }
    m_entries.append({key, clip});
    m_total += n;
    // With a budget of 100 and clips of 60 and 30 kept, adding 40 makes 130; dropping the 60
    // brings it to 70.
    while (m_total > m_maxSamples && !m_entries.isEmpty())
        m_total -= qint64(m_entries.takeFirst().second.samples.size());
}

void KokoroClipCache::scheduleIdleClear()
{
    m_idle.cancel();
    m_idle = m_clock.after(m_idleSeconds, this, [this] { removeAll(); });
}

void KokoroClipCache::removeAll()
{
    m_idle.cancel();
    m_entries.clear();
    m_total = 0;
}

QStringList KokoroClipCache::keys() const
{
    QStringList out;
    for (const auto &[key, clip] : m_entries)
        out << key.text + u'|' + key.voice + u'|' + QString::number(key.speed);
    return out;
}
