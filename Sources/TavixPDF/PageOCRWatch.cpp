/*
 * Runs recognition work on a detached thread and waits for it up to a deadline, with the settings
 * and the stalled flag kept under one mutex. A pass that overruns its limit sets the flag, and
 * from then on run answers false without starting a thread.
 */
#include "PageOCRWatch.h"

#include "Threads.h"

#include <Ocr/Recognizer.h>

#include <chrono>
#include <condition_variable>

bool PageOCRWatch::stalled() const
{
    std::lock_guard guard(m_lock);
    return m_stalled;
}

void PageOCRWatch::setStalled()
{
    std::lock_guard guard(m_lock);
    m_stalled = true;
}

double PageOCRWatch::limit() const
{
    std::lock_guard guard(m_lock);
    return m_limit;
}

void PageOCRWatch::setLimit(double seconds)
{
    std::lock_guard guard(m_lock);
    m_limit = seconds;
}

double PageOCRWatch::idle() const
{
    std::lock_guard guard(m_lock);
    return m_idle;
}

void PageOCRWatch::setIdle(double seconds)
{
    std::lock_guard guard(m_lock);
    m_idle = seconds;
}

bool PageOCRWatch::run(const std::shared_ptr<Ocr::Recognizer> &recognizer, std::function<void()> body)
{
    if (stalled())
        return false;

    // Shared with the thread, which may outlive this call.
    struct Answer {
        std::mutex lock;
        std::condition_variable signal;
        bool done = false;
        bool returned = false;
    };
    auto answer = std::make_shared<Answer>();
    const bool started = startDetachedThread("tavix.ocr.read", recognitionStack, [answer, body = std::move(body)] {
        bool returned = true;
        try {
            body();
        } catch (...) {
            // An exception that left the thread's function would end the process, so it becomes a
            // false answer here.
            returned = false;
        }
        std::lock_guard guard(answer->lock);
        answer->done = true;
        answer->returned = returned;
        answer->signal.notify_all();
    });
    if (!started)
        return false;

    // Fixed once on the steady clock, so neither a changed system time nor an early wake-up
    // lengthens the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                                  std::chrono::duration<double>(limit()));
    {
        // The block ends before the recognizer is cancelled, so a body that returns late can still
        // take the lock and finish.
        std::unique_lock guard(answer->lock);
        if (answer->signal.wait_until(guard, deadline, [&] { return answer->done; }))
            return answer->returned;
    }
    if (recognizer)
        recognizer->cancel();
    setStalled();
    return false;
}
