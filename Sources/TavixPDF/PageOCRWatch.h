#pragma once
// The guard of text recognition (PageOCR::Watch), one per process.

#include <functional>
#include <memory>
#include <mutex>

namespace Ocr { class Recognizer; }

// The guard shared by every pass: a time limit for one pass, an idle limit for the child
// process, and the stalled flag, which once set stays set for the life of the process.
class PageOCRWatch {
public:
    bool stalled() const;
    void setStalled();
    double limit() const;
    void setLimit(double seconds);
    double idle() const;
    void setIdle(double seconds);

    // Runs body on a thread of its own and waits for it at most limit() seconds. Answers true
    // when the body returned, false when it threw. When the time runs out the recognizer is
    // cancelled, the watch stalls and the answer is false; the thread is left to finish alone.
    bool run(const std::shared_ptr<Ocr::Recognizer> &recognizer, std::function<void()> body);

private:
    mutable std::mutex m_lock;
    bool m_stalled = false;
    double m_limit = 120;
    double m_idle = 45;
};
