#pragma once
// Trims and encodes drawn pictures on worker threads, at most `writers` at a time, while the
// caller draws the next one.

#include <TavixPDF/BookBuilder.h>
#include <TavixPDF/FigureRenderer.h>

#include <QSemaphore>

#include <condition_variable>
#include <mutex>

class PNGWriters {
public:
    // Half the processors, 1 below 2 and at most 8.
    static int standard();

    PNGWriters(int count, int writers);
    ~PNGWriters();
    PNGWriters(const PNGWriters &) = delete;
    PNGWriters &operator=(const PNGWriters &) = delete;

    void write(FigureRenderer::Drawn drawn, int paper, int at);
    // The picture of slot `at`, once every write has finished; nothing for an empty slot.
    BookBuilder::Picture result(int at);

private:
    void wait();

    QList<BookBuilder::Picture> m_results;
    std::mutex m_lock;
    QSemaphore m_slots;
    std::condition_variable m_done;
    int m_running = 0;
    int m_writers;
    bool m_waited = false;
};
