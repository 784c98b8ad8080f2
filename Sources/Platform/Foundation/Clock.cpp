#include <Foundation/Clock.h>

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cmath>

Clock &Clock::real()
{
    static RealClock clock;
    return clock;
}

double RealClock::now() const
{
    static QElapsedTimer started = [] { QElapsedTimer t; t.start(); return t; }();
    return double(started.nsecsElapsed()) / 1e9;
}

QDateTime RealClock::wallTime() const
{
    return QDateTime::currentDateTimeUtc();
}

TimerHandle RealClock::after(double seconds, QObject *context, std::function<void()> action)
{
    auto cancelled = std::make_shared<bool>(false);
    const int ms = int(std::clamp(std::ceil(seconds * 1000.0), 0.0, double(INT_MAX)));
    QTimer::singleShot(ms, context, [cancelled, action = std::move(action)] {
        if (!*cancelled) {
            *cancelled = true;
            action();
        }
    });
    return TimerHandle(cancelled);
}

VirtualClock::VirtualClock(QDateTime start) : m_start(std::move(start)) {}

QDateTime VirtualClock::wallTime() const
{
    return m_start.addMSecs(qint64(std::llround(m_now * 1000.0)));
}

TimerHandle VirtualClock::after(double seconds, QObject *context, std::function<void()> action)
{
    auto cancelled = std::make_shared<bool>(false);
    m_pending.push_back({m_now + std::max(0.0, seconds), m_nextOrder++, context, context != nullptr,
                         std::move(action), cancelled});
    return TimerHandle(cancelled);
}

void VirtualClock::advance(double seconds)
{
    const double target = m_now + std::max(0.0, seconds);
    for (;;) {
        // Earliest due timer, first scheduled first; timers added while running are considered too.
        auto next = std::min_element(m_pending.begin(), m_pending.end(), [](const Pending &a, const Pending &b) {
            return a.due < b.due || (a.due == b.due && a.order < b.order);
        });
        if (next == m_pending.end() || next->due > target)
            break;
        Pending due = std::move(*next);
        m_pending.erase(next);
        m_now = std::max(m_now, due.due);
        if (*due.cancelled || (due.hasContext && !due.context))
            continue;
        *due.cancelled = true;
        due.action();
    }
    m_now = target;
}

int VirtualClock::pendingTimers() const
{
    return int(std::count_if(m_pending.begin(), m_pending.end(), [](const Pending &p) {
        return !*p.cancelled && !(p.hasContext && !p.context);
    }));
}
