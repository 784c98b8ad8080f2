/*
 * Turns a chunk count and its excluded runs into a reading order and keeps at most four indices of
 * it queued for the voice. start seeds the queue with one index and fill extends it through
 * successor. Each report to finished then drops indices from the front, tops the queue up again
 * and hands back the newly added ones. The constructor normalises the runs once, and the merging
 * keeps them apart from one another.
 */
#include <Reader/SkippingQueue.h>

#include <algorithm>

SkippingQueue::SkippingQueue(int count, const QList<IndexRange> &skipped)
    : m_count(count), m_skipped(normalised(skipped, count))
{
}

QList<IndexRange> SkippingQueue::normalised(const QList<IndexRange> &runs, int count)
{
    QList<IndexRange> clamped;
    for (const IndexRange &run : runs) {
        const IndexRange c{std::max(run.lower, 0), std::min(run.upper, count)};
        if (c.lower > c.upper || c.isEmpty())
            continue;
        clamped.append(c);
    }
    // The merge below compares a run with the last merged one, so it needs them ordered by start.
    // For a count of 10, {5,8} and {2,5} become {2,8}, as touching ends count as overlap.
    std::stable_sort(clamped.begin(), clamped.end(),
                     [](const IndexRange &a, const IndexRange &b) { return a.lower < b.lower; });
    QList<IndexRange> merged;
    for (const IndexRange &run : clamped) {
        if (!merged.isEmpty() && run.lower <= merged.last().upper)
            merged.last().upper = std::max(merged.last().upper, run.upper);
        else
            merged.append(run);
    }
    return merged;
}

int SkippingQueue::stepOver(int index) const
{
    // A run is skipped where it begins: with {3,6} excluded, index 2 leads to 6. From 3 the answer
    // is 4, so reading started inside a run goes on through it.
    int next = index + 1;
    for (bool moved = true; moved;) {
        moved = false;
        for (const IndexRange &run : m_skipped)
            if (run.lower == next) {
                next = run.upper;
                moved = true;
                break;
            }
    }
    return next;
}

std::optional<int> SkippingQueue::successor(int index) const
{
    const int next = stepOver(index);
    if (next >= m_count)
        return std::nullopt;
    return next;
}

void SkippingQueue::fill()
{
    while (!m_queued.isEmpty() && m_queued.size() < depth) {
        const std::optional<int> next = successor(m_queued.last());
        if (!next)
            return;
        m_queued.append(*next);
    }
}

QList<int> SkippingQueue::start(int index)
{
    m_queued.clear();
    if (index < 0 || index >= m_count)
        return {};
    m_queued.append(index);
    fill();
    return m_queued;
}

SkippingQueue::Finished SkippingQueue::finished(int index)
{
    const qsizetype p = m_queued.indexOf(index);
    // A report for an index no longer queued, say after clear, changes nothing and does not count
    // as the end.
    if (p < 0)
        return {};
    // Earlier indices go as well, so a missed report is made up for. With 2, 3, 4, 5 queued and no
    // exclusions, finishing 3 leaves 4, 5 and returns 6, 7 if they exist.
    m_queued.remove(0, p + 1);
    const qsizetype k = m_queued.size();
    if (k == 0) {
        const std::optional<int> next = successor(index);
        if (!next)
            return {{}, true};
        m_queued.append(*next);
    }
    fill();
    return {m_queued.mid(k), false};
}

std::optional<IndexRange> SkippingQueue::run(int containing) const
{
    for (const IndexRange &r : m_skipped)
        if (r.contains(containing))
            return r;
    return std::nullopt;
}

QList<int> SkippingQueue::order(int from) const
{
    QList<int> result;
    if (from < 0 || from >= m_count)
        return result;
    for (std::optional<int> i = from; i; i = successor(*i))
        result.append(*i);
    return result;
}
