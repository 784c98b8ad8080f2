/*
 * Checks timer order, cancellation and context lifetime on a clock advanced by hand, then firing
 * and cancellation on the real clock under a Qt event loop.
 */
#include <Foundation/Clock.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <gtest/gtest.h>

TEST(VirtualClock, RunsDueTimersInOrderAndSkipsCancelledOnes)
{
    VirtualClock clock;
    QStringList ran;
    clock.after(0.6, nullptr, [&] { ran << u"late"_qs; });
    TimerHandle cancelled = clock.after(0.1, nullptr, [&] { ran << u"cancelled"_qs; });
    clock.after(0.4, nullptr, [&] {
        // Inside a callback the clock reads the timer's due time, 0.4, not the 0.5 that the
        // advance is heading for.
        ran << QStringLiteral("preview at %1").arg(clock.now());
        // A timer set while running lands within the same advance when due.
        clock.after(0.1, nullptr, [&] { ran << u"chained"_qs; });
    });
    clock.after(0.4, nullptr, [&] { ran << u"second at 0.4"_qs; });
    cancelled.cancel();
    EXPECT_FALSE(cancelled.isActive());
    // Four timers were set and one cancelled; the chained one does not exist yet.
    EXPECT_EQ(clock.pendingTimers(), 3);

    clock.advance(0.5);
    // The chained timer is due at 0.4 + 0.1 = 0.5, exactly the end of the advance, so the end
    // point counts as due.
    EXPECT_EQ(ran, (QStringList{u"preview at 0.4"_qs, u"second at 0.4"_qs, u"chained"_qs}));
    EXPECT_DOUBLE_EQ(clock.now(), 0.5);
    clock.advance(0.1);
    EXPECT_EQ(ran.last(), u"late"_qs);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(VirtualClock, ATimerWhoseContextIsGoneNeverRuns)
{
    VirtualClock clock;
    bool ran = false;
    auto *context = new QObject;
    TimerHandle handle = clock.after(1, context, [&] { ran = true; });
    // Deleted before the due time of 1, so advancing to 2 would run the callback if the context
    // were ignored.
    delete context;
    clock.advance(2);
    EXPECT_FALSE(ran);
    EXPECT_EQ(clock.wallTime(), QDateTime(QDate(2026, 1, 1), QTime(12, 0, 2), Qt::UTC));
}

TEST(RealClock, FiresOnTheEventLoopAndCanBeCancelled)
{
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    QObject context;
    QEventLoop loop;
    bool cancelledRan = false;
    // Set before the quitting timer with the same zero delay.
    TimerHandle handle = Clock::real().after(0, &context, [&] { cancelledRan = true; });
    handle.cancel();
    const double start = Clock::real().now();
    Clock::real().after(0, &context, [&] { loop.quit(); });
    // Blocks until the second timer quits the loop.
    loop.exec();
    EXPECT_FALSE(cancelledRan);
    EXPECT_GE(Clock::real().now(), start);
}
