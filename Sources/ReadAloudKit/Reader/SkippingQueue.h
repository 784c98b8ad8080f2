#pragma once
// The reading order of chunk indices that steps over excluded runs, and the few indices handed
// to the voice ahead of the one being spoken.

#include <QList>
#include <optional>

// A half-open run of chunk indices [lower, upper).
struct IndexRange {
    int lower = 0;
    int upper = 0;
    bool contains(int i) const { return lower <= i && i < upper; }
    bool isEmpty() const { return upper <= lower; }
    bool operator==(const IndexRange &) const = default;
};

class SkippingQueue {
public:
    static constexpr int depth = 4;

    struct Finished {
        QList<int> enqueue;
        bool done = false;
        bool operator==(const Finished &) const = default;
    };

    SkippingQueue(int count = 0, const QList<IndexRange> &skipped = {});

    // Runs clamped to [0, count], empty ones dropped, sorted and merged where they touch.
    static QList<IndexRange> normalised(const QList<IndexRange> &runs, int count);

    int count() const { return m_count; }
    const QList<IndexRange> &skipped() const { return m_skipped; }
    const QList<int> &queued() const { return m_queued; }

    QList<int> start(int index);
    Finished finished(int index);
    void clear() { m_queued.clear(); }
    // The index after one with every excluded run that begins there stepped over; may lie past the end.
    int stepOver(int index) const;
    std::optional<int> successor(int index) const;
    std::optional<IndexRange> run(int containing) const;
    QList<int> order(int from) const;

private:
    void fill();

    int m_count;
    QList<IndexRange> m_skipped;
    QList<int> m_queued;
};
