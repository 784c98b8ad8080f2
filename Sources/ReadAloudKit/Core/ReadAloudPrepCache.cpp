/*
 * Holds utterances by chunk index and builds missing ones from the plan, the settings and, while
 * it still exists, the lookahead. One built while its text was pending is marked as a fallback;
 * prepared() rebuilds it once the text is ready, whereas fill() leaves held items alone. Each
 * utterance carries the settings, so changing them empties the cache.
 */
#include <Core/ReadAloudPrepCache.h>

#include <algorithm>

ReadAloudPrepCache::ReadAloudPrepCache(ReadAloudPlan plan, ReadAloudSettings settings,
                                       std::weak_ptr<SpeechLookahead> lookahead)
    : m_plan(std::move(plan)), m_settings(std::move(settings)), m_lookahead(std::move(lookahead))
{
}

PreparedUtterance ReadAloudPrepCache::make(int index)
{
    ++m_builds;
    const SpeechChunk &chunk = m_plan.chunks().at(index);
    std::optional<QString> ready;
    bool pending = false;
    std::optional<QString> interim;
    if (const auto lookahead = m_lookahead.lock()) {
        ready = lookahead->readyText(index, chunk);
        // A plain lookahead cannot report pending work, so without a ready text the chunk's own
        // text is used and the result is not a fallback.
        if (auto *floats = dynamic_cast<SpeechLookaheadFloats *>(lookahead.get())) {
            pending = floats->isPending(index, chunk);
            if (!ready && pending)
                interim = floats->interim(index, chunk);
        }
    }
    QString text = ready ? *ready : (pending ? interim.value_or(chunk.text) : chunk.text);
    return {index, std::move(text), seconds(chunk.pauseAfter), m_settings, !ready && pending};
}

PreparedUtterance ReadAloudPrepCache::prepared(int index)
{
    const auto held = m_items.find(index);
    if (held != m_items.end()) {
        if (!held->second.isFallback)
            return held->second;
        const auto lookahead = m_lookahead.lock();
        if (lookahead && lookahead->readyText(index, m_plan.chunks().at(index))) {
            held->second = make(index);
            return held->second;
        }
        return held->second;
    }
    return m_items.emplace(index, make(index)).first->second;
}

void ReadAloudPrepCache::fill(int around)
{
    const int n = m_plan.count();
    if (n == 0)
        return;
    // In a plan of 100 chunks, 7 keeps 2 to 17 and 0 keeps 0 to 10.
    const int low = std::max(0, around - behind);
    const int high = std::min(around + ahead, n - 1);
    // A centre far outside the plan leaves no window; returning before the erase keeps what is
    // held.
    if (high < low)
        return;
    std::erase_if(m_items, [&](const auto &item) { return item.first < low || item.first > high; });
    for (int i = low; i <= high; ++i)
        if (!m_items.contains(i))
            m_items.emplace(i, make(i));
}

void ReadAloudPrepCache::update(const ReadAloudSettings &settings)
{
    if (settings == m_settings)
        return;
    m_settings = settings;
    m_items.clear();
}

void ReadAloudPrepCache::invalidate(const QList<int> &indices)
{
    // Nothing is rebuilt here; the next prepared() or fill() that needs the index does it.
    for (int index : indices)
        m_items.erase(index);
}

QList<int> ReadAloudPrepCache::preparedIndices() const
{
    QList<int> indices;
    for (const auto &item : m_items)
        indices.append(item.first);
    return indices;
}
