#pragma once
// Time for rules such as "after 0.4 s": a real clock, and a virtual one that tests advance by hand.

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

// A scheduled action; cancel() makes sure it never runs. Copies share the timer.
class TimerHandle {
public:
    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<bool> cancelled) : m_cancelled(std::move(cancelled)) {}
    void cancel() { if (m_cancelled) *m_cancelled = true; }
    bool isActive() const { return m_cancelled && !*m_cancelled; }

private:
    std::shared_ptr<bool> m_cancelled;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds on a monotonic scale.
    virtual double now() const = 0;
    // The calendar time.
    virtual QDateTime wallTime() const = 0;
    // Runs `action` once on context's thread after `seconds`, unless cancelled or context is gone.
    virtual TimerHandle after(double seconds, QObject *context, std::function<void()> action) = 0;

    // The process's real clock.
    static Clock &real();
};

class RealClock final : public Clock {
public:
    double now() const override;
    QDateTime wallTime() const override;
    TimerHandle after(double seconds, QObject *context, std::function<void()> action) override;
};

// Stands still until advance(); timers due within the advanced span run in time order.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));
    double now() const override { return m_now; }
    QDateTime wallTime() const override;
    TimerHandle after(double seconds, QObject *context, std::function<void()> action) override;

    void advance(double seconds);
    // Timers scheduled and not yet run or cancelled.
    int pendingTimers() const;

private:
    struct Pending {
        double due;
        unsigned long long order;
        QPointer<QObject> context;
        bool hasContext;
        std::function<void()> action;
        std::shared_ptr<bool> cancelled;
    };
    double m_now = 0;
    unsigned long long m_nextOrder = 0;
    QDateTime m_start;
    std::vector<Pending> m_pending;
};
