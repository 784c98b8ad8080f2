#pragma once
// A fixed number of chunk indices handed to a voice ahead of the one being spoken.

#include <QList>

class ReadAloudQueue {
public:
    static constexpr int depth = 4;

    struct Finished {
        QList<int> enqueue;
        bool done = false;
        bool operator==(const Finished &) const = default;
    };

    explicit ReadAloudQueue(int count) : m_count(count) {}

    int count() const { return m_count; }
    const QList<int> &queued() const { return m_queued; }

    QList<int> start(int index);
    Finished finished(int index);
    void clear() { m_queued.clear(); }

private:
    int m_count;
    QList<int> m_queued;
};
