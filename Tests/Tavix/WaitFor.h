#pragma once
// Runs the event loop until a condition holds: openings complete on a later turn, and passes and
// searches answer from their threads.

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>

// False when `done` did not hold within 30 s.
inline bool waitFor(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(30000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
