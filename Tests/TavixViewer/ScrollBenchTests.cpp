/*
 * Runs a ScrollBench to its end on times the tests choose, then checks the report it wrote. A
 * BenchRun owns the report path, a virtual clock and the slot into which HandFrames puts the
 * benchmark's frame callback. For a visible window the test calls that slot with its own frame
 * times while the view scrolls, and runOut then advances the clock for the rest; a covered window
 * needs the clock alone. The outcome arrives in finished, and the figures are read back with value
 * and lines.
 */
#include "../PdfView/ViewTestSupport.h"

#include <Foundation/Clock.h>
#include <Pdf/PdfDocument.h>
#include <TavixViewer/ScrollBench.h>

#include <QAbstractScrollArea>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// Display frames that the test hands out one by one.
class HandFrames final : public FrameClock {
public:
    // The slot belongs to the caller and must outlive this object. stop empties it, so a test
    // learns whether frames are still wanted by testing the function itself.
    explicit HandFrames(std::function<void(double, double)> *tick) : m_tick(tick) {}
    void start(std::function<void(double, double)> tick) override { *m_tick = std::move(tick); }
    void stop() override { *m_tick = nullptr; }

private:
    std::function<void(double, double)> *m_tick;
};

// Member order matters: out is built from dir, and bench comes last so that it is destroyed first,
// while the clock, tick and finished still exist. The object must stay where it is, since the
// finish callback keeps this and HandFrames keeps the address of tick.
struct BenchRun {
    QTemporaryDir dir;
    QString out = dir.filePath(QStringLiteral("b.txt"));
    VirtualClock clock;
    std::function<void(double, double)> tick;
    std::optional<bool> finished;
    std::unique_ptr<ScrollBench> bench;

    // Display frames by hand when `frames`, else the screen's.
    void make(QWidget *view, bool frames = true)
    {
        // out is read here, so a test that wants another report path sets it before calling make.
        bench = std::make_unique<ScrollBench>(view, out, [this](bool f) { finished = f; }, clock,
                                              frames ? std::make_unique<HandFrames>(&tick) : nullptr);
    }
    // A benchmark of a window that is never shown, run to its end.
    void runCovered(QWidget *view)
    {
        make(view, false);
        bench->start();
        runOut();
    }
    // Advances the clock a frame at a time until the benchmark is done.
    void runOut(double step = 1.0 / 60)
    {
        // The step limit turns a benchmark that never finishes into a failed check instead of a
        // hang: at 1/60 s it allows about 167 s of virtual time.
        for (int i = 0; i < 10000 && !finished; ++i)
            clock.advance(step);
    }
    QStringList lines() const
    {
        QFile file(out);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    // The space after the key is part of the match, so frames does not find frames_dropped. A
    // missing key gives (none), which tests also use to show that a line was not written.
    QString value(const QString &key) const
    {
        for (const QString &line : lines())
            if (line.startsWith(key + u' '))
                return line.mid(key.size() + 1);
        return QStringLiteral("(none)");
    }
};

// A visible scroll area with room for 15 s of scrolling; no document.
struct LongArea {
    QAbstractScrollArea area;
    LongArea()
    {
        area.verticalScrollBar()->setRange(0, 100'000'000);
        area.resize(200, 200);
        area.show();
        waitFor([this] { return area.windowHandle() && area.windowHandle()->isExposed(); });
    }
};

} // namespace

TEST(ScrollBench, FrameStatisticsFollowTheIndexRules)
{
    struct Case {
        const char *name;
        double target; // the first frame's next-frame time, the first frame at 0
        QList<double> intervals;
        QString p50, p99, max, dropped, frameTarget;
    };
    QList<double> hundred;
    // Intervals of 1.5 to 99.5 ms add up to 4.9995 s, and the last brings the sum to 15.0495 s. In
    // sorted order index 50 is 51.5 ms and index 99 is 10,050 ms. Above 1.5 × 16.67 = 25 ms lie k
    // = 25 to 99 and the last one, so 76 are dropped.
    for (int k = 1; k <= 99; ++k)
        hundred << 0.001 * k + 0.0005;
    hundred << 10.05; // ends the 15 s
    // 1/32 s and 0.046875 s are exact in binary, so the limit of 1.5 frames is met without
    // rounding. A target of 1 ms is raised to 1/240 s, and 4 ms stays below the limit of 6.25 ms
    // that follows.
    const QList<Case> cases = {
        {"one interval", 1.0 / 60, {15}, "15000.00", "15000.00", "15000.00", "1", "16.67"},
        {"two intervals: both rules take the upper one", 1.0 / 60, {0.01, 15}, "15000.00", "15000.00", "15000.00", "1", "16.67"},
        {"a hundred intervals", 1.0 / 60, hundred, "51.50", "10050.00", "10050.00", "76", "16.67"},
        {"exactly 1.5 frames is not dropped, just over is", 1.0 / 32, {0.046875, 0.046876, 15}, "46.88", "15000.00", "15000.00", "2", "31.25"},
        {"the frame is never shorter than 1/240 s", 0.001, {0.004, 15}, "15000.00", "15000.00", "15000.00", "1", "4.17"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LongArea view;
        BenchRun run;
        run.make(&view.area);
        run.bench->start();
        ASSERT_TRUE(run.tick);
        // The first tick only starts the measuring, so n intervals give n frames.
        run.tick(0, c.target);
        double t = 0;
        for (const double interval : c.intervals) {
            ASSERT_TRUE(run.tick) << "stopped early";
            t += interval;
            run.tick(t, t + c.target);
        }
        EXPECT_FALSE(run.tick) << "the frames go on after 15 s";
        run.runOut();
        EXPECT_EQ(run.finished, false); // no document to walk
        EXPECT_EQ(run.value("mode"), "display link (window visible: on-screen frames)");
        EXPECT_EQ(run.value("frames"), QString::number(c.intervals.size()));
        EXPECT_EQ(run.value("frame_p50_ms"), c.p50);
        EXPECT_EQ(run.value("frame_p99_ms"), c.p99);
        EXPECT_EQ(run.value("frame_max_ms"), c.max);
        EXPECT_EQ(run.value("frames_dropped"), c.dropped);
        EXPECT_EQ(run.value("frame_target_ms"), c.frameTarget);
        EXPECT_NE(run.value("fps_mean"), "(none)");
        EXPECT_EQ(run.value("done"), "(none)");
    }
}

TEST(ScrollBench, ACoveredWindowIsMeasuredByTimerWork)
{
    QAbstractScrollArea view; // never shown
    view.verticalScrollBar()->setRange(0, 1000);
    BenchRun run;
    run.runCovered(&view);
    ASSERT_EQ(run.finished, false);
    const QStringList lines = run.lines();
    const QStringList keys = [&] {
        QStringList keys;
        for (const QString &line : lines)
            keys << line.section(u' ', 0, 0);
        return keys;
    }();
    // The whole sequence is compared, so a line added, dropped or moved in the report fails here.
    EXPECT_EQ(keys, (QStringList{"pages", "window_visible", "footprint_open_mb", "mode", "frames", "work_over_frame",
                                 "work_p50_ms", "work_p99_ms", "work_max_ms", "frame_target_ms", "scrolled_to_page",
                                 "scroll_page_draws", "footprint_after_scroll_mb"}));
    EXPECT_EQ(run.value("window_visible"), "false");
    EXPECT_EQ(run.value("mode"), "timer (window covered: main-thread work per frame, not on-screen frames)");
    EXPECT_EQ(run.value("frames"), "15"); // 1000 pixels in steps of 67
    EXPECT_EQ(run.value("frame_target_ms"), "16.67");
    EXPECT_EQ(view.verticalScrollBar()->value(), 1000);
}

TEST(ScrollBench, AViewWithoutScrollingSaysSo)
{
    QWidget view;
    BenchRun run;
    run.runCovered(&view);
    ASSERT_EQ(run.finished, false);
    const QStringList lines = run.lines();
    const qsizetype error = lines.indexOf(QStringLiteral("error no scroll view found"));
    ASSERT_GE(error, 0);
    EXPECT_EQ(lines.mid(error + 1, 3), (QStringList{"frame_target_ms 16.67", "frames 0", "scrolled_to_page 0"}));
    EXPECT_EQ(run.value("scroll_page_draws"), "0");
    EXPECT_EQ(run.value("page_draw_mean_ms"), "(none)");
}

TEST(ScrollBench, ADocumentIsScrolledToItsEndThenWalkedPageByPage)
{
    PdfView view;
    showView(view, PdfDocument::open(LW_FIXTURES "/labels-outline.pdf"));
    ASSERT_TRUE(waitFor([&] { return view.windowHandle() && view.windowHandle()->isExposed(); }));
    BenchRun run;
    run.make(&view);
    run.bench->start();
    double t = 0;
    run.tick(t, t + 1.0 / 60);
    // The bound of 20 s lies past the 15 s limit, so scrolling that ignores the end of the
    // document still leaves the loop and fails the check on t.
    while (run.tick && t < 20) {
        t += 1.0 / 60;
        run.tick(t, t + 1.0 / 60);
    }
    EXPECT_LT(t, 15) << "the end of the document stops the scrolling";
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    run.runOut(0.004);
    EXPECT_EQ(run.finished, true);
    EXPECT_EQ(run.value("pages"), "7");
    EXPECT_EQ(run.value("window_visible"), "true");
    EXPECT_EQ(run.value("scrolled_to_page"), "7");
    EXPECT_EQ(run.value("frames_dropped"), "0");
    EXPECT_EQ(run.value("traverse_s"), "0.0"); // 7 × 4 ms
    EXPECT_EQ(view.currentPage(), 6);
    const QStringList lines = run.lines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[lines.size() - 2].startsWith("footprint_after_all_pages_mb "));
    EXPECT_EQ(lines.last(), "done 1");
}

TEST(ScrollBench, ALineThatCannotBeWrittenIsSaidOnce)
{
    QWidget view;
    BenchRun run;
    run.out = run.dir.path(); // a folder
    run.make(&view, false);
    testing::internal::CaptureStderr();
    run.bench->start();
    run.runOut();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(run.finished, false);
    EXPECT_NE(said.find("cannot write the report"), std::string::npos);
    // The first and last match are at the same place only if the message occurs once.
    EXPECT_EQ(said.find("cannot write the report"), said.rfind("cannot write the report"));
}
