/*
 * Keeps up to four chunk indices queued ahead: start() fills the window from a position and
 * finished() tops it up as chunks end.
 */
#include <Core/ReadAloudQueue.h>

#include <algorithm>

QList<int> ReadAloudQueue::start(int index)
{
    m_queued.clear();
    if (index < 0 || index >= m_count)
        return {};
    for (int i = index; i < std::min(m_count, index + depth); ++i)
        m_queued.append(i);
    return m_queued;
}

ReadAloudQueue::Finished ReadAloudQueue::finished(int index)
{
    const qsizetype p = m_queued.indexOf(index);
    if (p < 0)
        return {};
    // Everything up to the finished index goes, even entries never reported. With 3,4,5,6 queued,
    // finishing 3 leaves three, so end is 6 + 1 + 1 = 8 and only 7 is added.
    m_queued.remove(0, p + 1);
    const int last = m_queued.isEmpty() ? index : m_queued.last();
    const int end = std::min(m_count, last + 1 + (depth - int(m_queued.size())));
    QList<int> added;
    for (int i = last + 1; i < end; ++i)
        added.append(i);
    m_queued.append(added);
    return {added, m_queued.isEmpty()};
}
