/*
 * Passes speech calls on to one active output and switches it when the utterances name another
 * engine. The system output exists from the start and is kept outside the map of made outputs, so
 * methods that reach every output handle it separately. Other outputs are made on first use by
 * output(), while current() only looks up what is already there. The active engine changes in
 * enqueue() alone, so pause, resume and prefetch go to whichever engine was last given speech.
 */
#include <Output/ReadAloudSpeechRouter.h>

ReadAloudSpeechRouter::ReadAloudSpeechRouter(std::shared_ptr<SpeechOutput> system, Maker kokoro)
    : m_system(std::move(system))
{
    m_makers.emplace(ReadAloudEngine::kokoro, std::move(kokoro));
}

std::shared_ptr<SpeechOutput> ReadAloudSpeechRouter::output(ReadAloudEngine engine)
{
    if (engine == ReadAloudEngine::system)
        return m_system;
    if (const auto it = m_made.find(engine); it != m_made.end())
        return it->second;
    std::shared_ptr<SpeechOutput> made;
    // An engine with no maker, or whose maker returns null, ends up as a stored null. The lookup
    // above then finds that entry, so a maker runs at most once per engine.
    if (const auto maker = m_makers.find(engine); maker != m_makers.end() && maker->second)
        made = maker->second();
    // setOnEvent() reaches only outputs made by then, so a new one takes the handler stored in the
    // base class.
    if (made)
        made->setOnEvent(onEvent());
    m_made[engine] = made;
    return made;
}

std::shared_ptr<SpeechOutput> ReadAloudSpeechRouter::current() const
{
    if (m_active == ReadAloudEngine::system)
        return m_system;
    const auto it = m_made.find(m_active);
    return it == m_made.end() ? nullptr : it->second;
}

void ReadAloudSpeechRouter::setOnEvent(EventHandler handler)
{
    // The base class keeps a copy for outputs that are made later.
    SpeechOutput::setOnEvent(handler);
    m_system->setOnEvent(handler);
    for (const auto &[engine, made] : m_made)
        if (made)
            made->setOnEvent(handler);
}

void ReadAloudSpeechRouter::enqueue(const QList<PreparedUtterance> &utterances)
{
    qsizetype start = 0;
    while (start < utterances.size()) {
        // Neighbouring utterances with the same engine are handed over as one batch, which keeps
        // their order.
        const ReadAloudEngine engine = utterances[start].settings.engine;
        qsizetype end = start + 1;
        while (end < utterances.size() && utterances[end].settings.engine == engine)
            ++end;
        if (engine != m_active) {
            // current() depends on m_active, so the old output has to be fetched and stopped
            // before the engine changes. This keeps the two voices from overlapping.
            if (const std::shared_ptr<SpeechOutput> previous = current())
                previous->stop();
            m_active = engine;
        }
        const std::shared_ptr<SpeechOutput> target = output(engine);
        if (!target) {
            // The state is set before the callback, so a handler that reads fallbackEngine() or
            // enqueues again already finds the system voice active. The return drops this batch
            // and everything after it in the list.
            m_active = ReadAloudEngine::system;
            m_fallbackEngine = engine;
            if (onFallback)
                onFallback();
            return;
        }
        target->enqueue(utterances.mid(start, end - start));
        start = end;
    }
}

void ReadAloudSpeechRouter::flush(std::function<void()> then)
{
    // Inactive outputs are stopped outright; only the active one gets the gentle flush and the
    // completion.
    for (const auto &[engine, made] : m_made)
        if (made && engine != m_active)
            made->stop();
    if (m_active != ReadAloudEngine::system)
        m_system->stop();
    if (const std::shared_ptr<SpeechOutput> output = current())
        output->flush(std::move(then));
    else if (then)
        then();
}

void ReadAloudSpeechRouter::stop()
{
    m_system->stop();
    for (const auto &[engine, made] : m_made)
        if (made)
            made->stop();
}

void ReadAloudSpeechRouter::pause()
{
    if (const std::shared_ptr<SpeechOutput> output = current())
        output->pause();
}

void ReadAloudSpeechRouter::resume()
{
    if (const std::shared_ptr<SpeechOutput> output = current())
        output->resume();
}

bool ReadAloudSpeechRouter::prefetches() const
{
    // The system voice is answered for here without being asked.
    if (m_active == ReadAloudEngine::system)
        return false;
    const std::shared_ptr<SpeechOutput> output = current();
    return output && output->prefetches();
}

void ReadAloudSpeechRouter::prefetch(const QList<PreparedUtterance> &utterances)
{
    const std::shared_ptr<SpeechOutput> output = current();
    if (m_active == ReadAloudEngine::system || !output)
        return;
    // Utterances for another engine are left out, so prefetching never makes an output or switches
    // engines.
    QList<PreparedUtterance> own;
    for (const PreparedUtterance &u : utterances)
        if (u.settings.engine == m_active)
            own.append(u);
    output->prefetch(own);
}

bool ReadAloudSpeechRouter::setVolume(float volume)
{
    bool applied = false;
    // Inactive outputs get the volume too, so they have it when they become active, but only the
    // active one's answer counts. The system output is not in this map; for it the answer is false
    // and the volume travels with each utterance.
    for (const auto &[engine, made] : m_made)
        if (made) {
            const bool answer = made->setVolume(volume);
            if (engine == m_active)
                applied = answer;
        }
    return m_active == ReadAloudEngine::system ? false : applied;
}
