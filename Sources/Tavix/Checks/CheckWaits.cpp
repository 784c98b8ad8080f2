/*
 * Each awaiter hands the suspended coroutine to a one-shot timer that resumes it from the event
 * loop, one on the check clock, one with zero delay.
 */
#include "CheckWaits.h"

#include "CheckFrame.h"

#include <Foundation/Clock.h>

#include <QCoreApplication>
#include <QTimer>

namespace CheckWaits {

void Sleep::await_suspend(std::coroutine_handle<> script) const
{
    CheckFrame::clock().after(seconds, QCoreApplication::instance(), [script] { script.resume(); });
}

void Turn::await_suspend(std::coroutine_handle<> script) const
{
    QTimer::singleShot(0, QCoreApplication::instance(), [script] { script.resume(); });
}

} // namespace CheckWaits
