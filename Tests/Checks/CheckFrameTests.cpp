/*
 * Tests how a check ends and waits, and how a list of overview keys is read. The endings run in
 * forked children, because finishing a report ends the process; the parent then reads the exit
 * status and the file. Sleeps and the watchdog run on a virtual clock handed to
 * CheckFrame::setClock, so no real time passes, and that clock has to be set before a check
 * starts.
 */
#include "Checks/CheckFrame.h"
#include "Checks/CheckWaits.h"
#include "Checks/WindowStateReport.h"

#include <Foundation/Clock.h>

#include <QFile>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// "(none)" keeps a file that could not be opened apart from one that is empty.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

// A check made for the tests: "started", a wait, "done", under a 5 s watchdog on a virtual clock.
QCoro::Task<> waitThenFinish(std::shared_ptr<CheckReport> report, double wait)
{
    // Written before the wait, so a check that stalls still has this line in its report.
    report->lines << QStringLiteral("started");
    const auto pause = CheckWaits::sleep(wait);
    co_await pause;
    report->lines << QStringLiteral("done");
    report->finish();
}

// Meant for the child process only, as it does not return. A wait of 1 s is over before the
// watchdog's 5 s, so the check finishes; with 60 s only the watchdog comes due.
void runTestCheck(const QString &out, double wait, CheckFrame::Write how)
{
    VirtualClock clock;
    CheckFrame::setClock(&clock);
    auto report = std::make_shared<CheckReport>(CheckReport{out, how, {}, {QStringLiteral("done")}});
    CheckFrame::watchdog(5, report, [report] { report->finish(); });
    waitThenFinish(report, wait);
    // Ten virtual seconds take in both the short sleep and the watchdog, but not the 60 s sleep.
    clock.advance(10);
    // 99 is none of the statuses the tests expect (0, 1 and 2), so a check that fails to end the
    // process cannot pass.
    std::exit(99); // the check ends the process before this
}

// The check runs in a forked child, which writes where the parent looks.
class CheckFrameEnd : public testing::Test {
protected:
    // The "fast" style forks without starting the program again, so the child writes into this
    // very `dir`. The "threadsafe" style would run the test anew in the child, with a temporary
    // folder of its own that the parent does not know.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(CheckFrameEnd, ANormalEndWritesTheLinesAndLeavesWithStatus0)
{
    for (const CheckFrame::Write how : {CheckFrame::Write::plain, CheckFrame::Write::atomic}) {
        const QString out = dir.filePath(how == CheckFrame::Write::plain ? "plain.txt" : "atomic.txt");
        EXPECT_EXIT(runTestCheck(out, 1, how), testing::ExitedWithCode(0), "");
        EXPECT_EQ(contents(out), "started\ndone\n");
    }
}

TEST_F(CheckFrameEnd, TheWatchdogEndsAStalledCheckWithTimeoutAndStatus1)
{
    const QString out = dir.filePath("r.txt");
    EXPECT_EXIT(runTestCheck(out, 60, CheckFrame::Write::plain), testing::ExitedWithCode(1), "");
    EXPECT_EQ(contents(out), "started\ntimeout\n");
}

TEST_F(CheckFrameEnd, AReportThatCannotBeWrittenIsSaidAndGivesStatus2)
{
    // The folder is never made, so both ways of writing must fail. The last argument is a pattern
    // matched against the child's standard error.
    const QString out = dir.filePath("missing/r.txt");
    for (const CheckFrame::Write how : {CheckFrame::Write::plain, CheckFrame::Write::atomic})
        EXPECT_EXIT(runTestCheck(out, 1, how), testing::ExitedWithCode(2), "cannot write .*missing/r.txt");
}

TEST(CheckFrame, ReportTextAndArtefactNames)
{
    EXPECT_EQ(CheckFrame::reportText({}), "");
    // Every line gets a newline, the last and an empty one too, while an empty list gives an empty
    // text with no newline.
    EXPECT_EQ(CheckFrame::reportText({"a 1", "", "done"}), "a 1\n\ndone\n");
    EXPECT_EQ(CheckFrame::reportText({QString::fromUtf8("word “größer”")}), "word “größer”\n");
    // The suffix goes after the whole report name with a dot, and the report's own extension
    // stays: "q.txt" gives "q.txt.inserted.pdf".
    const QList<std::array<QString, 3>> names = {
        {"q.txt", "inserted.pdf", "q.txt.inserted.pdf"},
        {"x", "inserted.pdf", "x.inserted.pdf"},
        {"/tmp/run/r.report.txt", "compressed.pdf", "/tmp/run/r.report.txt.compressed.pdf"},
    };
    for (const auto &[report, suffix, name] : names)
        EXPECT_EQ(CheckFrame::artefact(report, suffix), name);
}

namespace {

// A QCoro task runs at once up to its first suspension and goes on after the returned task is
// dropped. Both references must therefore outlive the coroutine.
QCoro::Task<> awaitContinuation(CheckWaits::Continuation<int> &continuation, QList<int> &got)
{
    got << co_await continuation;
}

QCoro::Task<> sleepsAndTurns(QStringList &log)
{
    log << "start";
    const auto pause = CheckWaits::sleep(0.15);
    co_await pause;
    log << "slept";
    const auto turn = CheckWaits::turn();
    co_await turn;
    log << "turned";
}

} // namespace

TEST(CheckWaits, AContinuationResumesOnceWhenCalledBeforeOrAfterTheAwait)
{
    {
        CheckWaits::Continuation<int> later;
        QList<int> got;
        awaitContinuation(later, got);
        EXPECT_TRUE(got.isEmpty());
        const auto call = later.callback();
        call(7);
        // The second call has to be ignored: the coroutine has already taken 7 and run to its end,
        // so there is nothing left to resume.
        call(8);
        EXPECT_EQ(got, QList<int>{7});
    }
    {
        CheckWaits::Continuation<int> early;
        QList<int> got;
        // Called before anyone waits, the value is kept, and the later await gets it.
        early.callback()(3);
        awaitContinuation(early, got);
        EXPECT_EQ(got, QList<int>{3});
    }
}

TEST(CheckWaits, ASleepWaitsOnTheCheckClockAndATurnOnTheEventLoop)
{
    VirtualClock clock;
    CheckFrame::setClock(&clock);
    QStringList log;
    sleepsAndTurns(log);
    // 0.149 s is just short of the 0.15 s sleep, and the next 0.001 s reaches it, which pins the
    // moment of waking.
    clock.advance(0.149);
    EXPECT_EQ(log, QStringList{"start"});
    clock.advance(0.001);
    EXPECT_EQ(log, QStringList({"start", "slept"}));
    // Advancing the clock does not complete the turn; it takes a pass of the event loop.
    QCoreApplication::processEvents();
    EXPECT_EQ(log, QStringList({"start", "slept", "turned"}));
    // The clock is a local of this test, so the pointer must not stay behind for the next one.
    CheckFrame::setClock(nullptr);
}

TEST(WindowStateReport, OverviewKeysArePiecesEachWithItsPause)
{
    struct Case {
        QString value;
        QList<std::optional<OverviewMove>> keys;
    };
    // Empty pieces are dropped, so ",," gives nothing. A piece that names no move keeps its place
    // as nullopt: names are case-sensitive and not trimmed, so "Left" and " left" both count as
    // unknown.
    const QList<Case> cases = {
        {"up,,Left", {OverviewMove::up, std::nullopt}},
        {"right,right,down", {OverviewMove::right, OverviewMove::right, OverviewMove::down}},
        {"", {}},
        {",,", {}},
        {" left,last ", {std::nullopt, std::nullopt}},
        {"first,last,nosuch", {OverviewMove::first, OverviewMove::last, std::nullopt}},
    };
    for (const Case &c : cases) {
        const QList<std::optional<OverviewMove>> keys = WindowStateReport::overviewKeys(c.value);
        // The sizes must agree before the loop, which indexes both lists.
        ASSERT_EQ(keys.size(), c.keys.size()) << c.value.toStdString();
        for (qsizetype i = 0; i < keys.size(); ++i)
            EXPECT_EQ(keys[i].has_value() ? int(*keys[i]) : -1, c.keys[i].has_value() ? int(*c.keys[i]) : -1)
                << c.value.toStdString();
    }
}
