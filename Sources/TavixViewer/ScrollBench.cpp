/*
 * Measures one scrolling run, then a walk through the pages. start() picks a driver by whether the
 * window is exposed: frame callbacks reach tick(), which fills m_intervals, while clock timers
 * reach timerTick(), which fills m_work. Both move the view through step() and meet in
 * finishScroll(), which schedules traverse(), whose last timer calls end(). m_linked and m_timed
 * gate the two drivers, so a callback arriving after its driver has ended does nothing. An object
 * serves one run, since m_ticked, m_scrollDone and the lists are never reset.
 */
#include "ScrollBench.h"

#include "PageDrawing.h"
#include "ProcessProbe.h"

#include <Foundation/Clock.h>
#include <PdfView/PdfView.h>

#include <QAbstractScrollArea>
#include <QFile>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>

#include <algorithm>
#include <cstdio>

namespace {

QString fixed(double value, int decimals) { return QString::number(value, 'f', decimals); }

// A precise timer at the screen's refresh rate, kept on its grid: a late frame does not push the
// later ones back, a frame more than a period late starts the grid anew.
class ScreenFrames final : public FrameClock {
public:
    ScreenFrames(QObject *context, Clock &clock, double rate) : m_context(context), m_clock(clock), m_period(1 / rate) {}
    // The timer's callback captures this object, while its context is the benchmark, so the
    // pending timer has to be cancelled before the object goes.
    ~ScreenFrames() override { stop(); }

    void start(std::function<void(double, double)> tick) override
    {
        m_tick = std::move(tick);
        m_due = m_clock.now();
        schedule();
    }
    void stop() override { m_timer.cancel(); }

private:
    void schedule()
    {
        m_due += m_period;
        const double now = m_clock.now();
        // At 60 Hz with the last frame due at 100 ms, a callback at 105 ms aims for 116.7 ms and
        // waits 11.7 ms. At 140 ms that time is more than a period past, so the grid restarts at
        // 140 ms and the next frame follows without a wait.
        if (m_due < now - m_period)
            m_due = now;
        m_timer = m_clock.after(std::max(0.0, m_due - now), m_context, [this] {
            const double timestamp = m_clock.now();
            // Rearmed before the tick runs, because the tick may call stop(): the new timer is
            // then there to cancel. In the other order a stopped clock would start itself again.
            schedule();
            m_tick(timestamp, timestamp + m_period);
        });
    }

    QObject *m_context;
    Clock &m_clock;
    double m_period;
    double m_due = 0;
    TimerHandle m_timer;
    std::function<void(double, double)> m_tick;
};

struct Spread {
    double p50, p99, max;
};
// Ascending; the median is sorted[count / 2], the 99th percentile sorted[min(count * 99 / 100, count - 1)].
Spread spread(QList<double> values)
{
    // Sorts a copy, so the caller's list stays in recorded order. The list must not be empty,
    // which both callers ensure. With 200 values the results are at indices 100, 198 and 199.
    std::sort(values.begin(), values.end());
    const qsizetype count = values.size();
    return {values[count / 2], values[std::min(count * 99 / 100, count - 1)], values.last()};
}

} // namespace

ScrollBench::ScrollBench(QWidget *view, QString out, std::function<void(bool)> done, Clock &clock,
                         std::unique_ptr<FrameClock> frames)
    : m_view(view), m_out(std::move(out)), m_done(std::move(done)), m_clock(clock), m_frames(std::move(frames))
{
}

ScrollBench::~ScrollBench() = default;

void ScrollBench::write(const QString &key, const QString &value)
{
    QFile file(m_out);
    const QByteArray line = (key + u' ' + value + u'\n').toUtf8();
    if (file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(line) == line.size() && file.flush())
        return;
    if (!std::exchange(m_writeFailed, true))
        std::fprintf(stderr, "bench: cannot write the report %s: %s\n", qPrintable(m_out), qPrintable(file.errorString()));
}

QAbstractScrollArea *ScrollBench::scroller() const
{
    if (!m_view)
        return nullptr;
    if (auto *area = qobject_cast<QAbstractScrollArea *>(m_view.data()))
        return area;
    // Depth first, each child before its own children.
    std::function<QAbstractScrollArea *(QObject *)> search = [&](QObject *parent) -> QAbstractScrollArea * {
        for (QObject *child : parent->children()) {
            if (auto *area = qobject_cast<QAbstractScrollArea *>(child))
                return area;
            if (QAbstractScrollArea *found = search(child))
                return found;
        }
        return nullptr;
    };
    return search(m_view.data());
}

void ScrollBench::start()
{
    auto *pdf = qobject_cast<PdfView *>(m_view.data());
    write(QStringLiteral("pages"), QString::number(pdf && pdf->document() ? pdf->pageCount() : 0));
    QWidget *window = m_view ? m_view->window() : nullptr;
    const bool visible = window && window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed();
    write(QStringLiteral("window_visible"), visible ? QStringLiteral("true") : QStringLiteral("false"));
    write(QStringLiteral("footprint_open_mb"), fixed(ProcessProbe::footprintMB(), 0));
    PageDrawing::drawStats(true);

    if (!visible) {
        write(QStringLiteral("mode"), QStringLiteral("timer (window covered: main-thread work per frame, not on-screen frames)"));
        m_timed = true;
        timerTick(-1);
        return;
    }
    write(QStringLiteral("mode"), QStringLiteral("display link (window visible: on-screen frames)"));
    if (!m_frames) {
        const double rate = window->screen() ? window->screen()->refreshRate() : 0;
        m_frames = std::make_unique<ScreenFrames>(this, m_clock, rate > 0 ? rate : 60);
    }
    m_linked = true;
    m_frames->start([this](double timestamp, double target) { tick(timestamp, target); });
    // Ends frames that stopped coming.
    m_clock.after(duration + 5, this, [this] {
        if (m_linked && !m_timed)
            finishScroll();
    });
}

bool ScrollBench::step(double step, bool &atEnd)
{
    QAbstractScrollArea *area = scroller();
    if (!area)
        return false;
    QScrollBar *bar = area->verticalScrollBar();
    const int end = bar->maximum();
    // Starts from the bar's own value, so the fraction lost in rounding is not carried over: at 60
    // Hz a step of 66.67 pixels moves 67, which makes 4,020 pixels a second.
    const int position = std::min(end, bar->value() + int(std::lround(step)));
    bar->setValue(position);
    // repaint() paints before it returns, where update() would only queue it; the timer mode needs
    // this to count painting as part of the step's work.
    area->viewport()->repaint();
    atEnd = position >= end;
    return true;
}

void ScrollBench::tick(double timestamp, double target)
{
    if (!m_linked)
        return;
    // The first frame only sets the reference times, as there is no interval yet and nothing
    // scrolls. The floor of 1/240 s keeps the frame length positive even if target equals
    // timestamp; the count of dropped frames depends on it.
    if (!std::exchange(m_ticked, true)) {
        m_started = m_last = timestamp;
        m_frame = std::max(target - timestamp, 1.0 / 240);
        return;
    }
    const double interval = timestamp - m_last;
    m_intervals.append(interval);
    m_last = timestamp;
    bool atEnd = false;
    // The distance follows the real interval, so a frame that took 50 ms scrolls 200 pixels and
    // the speed holds. The painting done here shows up in the next interval.
    if (!step(interval * speed, atEnd))
        finishEarly();
    else if (timestamp - m_started >= duration || atEnd)
        finishScroll();
}

// `since` is the first tick's time, -1 on the first tick itself.
void ScrollBench::timerTick(double since)
{
    if (!m_timed)
        return;
    const double t1 = m_clock.now();
    const double t0 = since < 0 ? t1 : since;
    if (since >= 0) {
        bool atEnd = false;
        if (!step(speed * m_frame, atEnd)) {
            finishEarly();
            return;
        }
        // Taken from t1, just before the step, so the wait for the timer is left out.
        m_work.append(m_clock.now() - t1);
        if (t1 - t0 >= duration || atEnd) {
            m_timed = false;
            // finishScroll() leaves out its own "frames" line when only m_work has entries, so the
            // key is not written twice.
            write(QStringLiteral("frames"), QString::number(m_work.size()));
            const qsizetype over = std::count_if(m_work.begin(), m_work.end(), [this](double w) { return w > m_frame; });
            const Spread work = spread(m_work);
            write(QStringLiteral("work_over_frame"), QString::number(over));
            write(QStringLiteral("work_p50_ms"), fixed(work.p50 * 1000, 2));
            write(QStringLiteral("work_p99_ms"), fixed(work.p99 * 1000, 2));
            write(QStringLiteral("work_max_ms"), fixed(work.max * 1000, 2));
            finishScroll();
            return;
        }
    }
    // The next tick on the timer's grid.
    const double next = t0 + (m_work.size() + 1) * m_frame;
    // Times count from t0, not from the last tick, so delays do not add up: after three steps at
    // 1/60 s the next is due 66.7 ms after t0. A step that overruns its slot gives a delay of 0,
    // and the following ones catch up with the grid.
    m_clock.after(std::max(0.0, next - m_clock.now()), this, [this, t0] { timerTick(t0); });
}

void ScrollBench::finishEarly()
{
    m_timed = false;
    write(QStringLiteral("error"), QStringLiteral("no scroll view found"));
    finishScroll();
}

void ScrollBench::finishScroll()
{
    // A tick, the timer or the time limit set in start() can each lead here; the first one wins,
    // so the results are written and the walk scheduled once.
    if (std::exchange(m_scrollDone, true))
        return;
    m_linked = false;
    if (m_frames)
        m_frames->stop();
    write(QStringLiteral("frame_target_ms"), fixed(m_frame * 1000, 2));
    if (!m_intervals.isEmpty() || m_work.isEmpty())
        write(QStringLiteral("frames"), QString::number(m_intervals.size()));

    int page = 0;
    auto *pdf = qobject_cast<PdfView *>(m_view.data());
    if (QAbstractScrollArea *area = scroller(); area && pdf && pdf->document()) {
        const QPointF centre = area->viewport()->rect().center();
        const int index = pdf->pageAt(pdf->viewport()->mapFrom(area->viewport(), centre), true);
        // Reported counting from 1; 0 stands for no page found.
        page = index >= 0 ? index + 1 : 0;
    }
    write(QStringLiteral("scrolled_to_page"), QString::number(page));

    if (!m_intervals.isEmpty()) {
        double sum = 0;
        for (const double interval : std::as_const(m_intervals))
            sum += interval;
        // At a 16.67 ms frame an interval counts as dropped above 25 ms. A gap counts once however
        // many frames it spans, so 100 ms adds one.
        const qsizetype dropped = std::count_if(m_intervals.begin(), m_intervals.end(),
                                                [this](double interval) { return interval > 1.5 * m_frame; });
        const Spread frames = spread(m_intervals);
        // Intervals over their total time, not an average of single rates: 600 intervals adding up
        // to 10 s give 60.0.
        write(QStringLiteral("fps_mean"), fixed(sum > 0 ? m_intervals.size() / sum : 0, 1));
        write(QStringLiteral("frames_dropped"), QString::number(dropped));
        write(QStringLiteral("frame_p50_ms"), fixed(frames.p50 * 1000, 2));
        write(QStringLiteral("frame_p99_ms"), fixed(frames.p99 * 1000, 2));
        write(QStringLiteral("frame_max_ms"), fixed(frames.max * 1000, 2));
    }
    const PageDrawing::Stats draws = PageDrawing::drawStats(true);
    write(QStringLiteral("scroll_page_draws"), QString::number(draws.count));
    if (draws.count > 0)
        write(QStringLiteral("page_draw_mean_ms"), fixed(draws.seconds / double(draws.count) * 1000, 2));
    write(QStringLiteral("footprint_after_scroll_mb"), fixed(ProcessProbe::footprintMB(), 0));

    // The walk starts from its own clock callback instead of inside the tick that ended the
    // scrolling. The view is looked up again because it may have been destroyed by then, which
    // leaves the QPointer null.
    m_clock.after(0, this, [this] {
        auto *view = qobject_cast<PdfView *>(m_view.data());
        if (!view || !view->document()) {
            end(false);
            return;
        }
        const double started = m_clock.now();
        if (view->pageCount() > 0)
            view->goToPage(0);
        traverse(0, started);
    });
}

// Shows each page once, 4 ms apart; the walk ends 4 ms after the last page was shown.
void ScrollBench::traverse(int index, double started)
{
    auto *view = qobject_cast<PdfView *>(m_view.data());
    const int count = view ? view->pageCount() : 0;
    // `index` is the page already showing. With three pages, page 0 is shown by the caller, 1 and
    // 2 follow after 4 and 8 ms, and the call with index 3 ends the walk at about 12 ms.
    if (index < count) {
        m_clock.after(0.004, this, [this, index, started] {
            auto *view = qobject_cast<PdfView *>(m_view.data());
            if (view && index + 1 < view->pageCount())
                view->goToPage(index + 1);
            traverse(index + 1, started);
        });
        return;
    }
    write(QStringLiteral("traverse_s"), fixed(m_clock.now() - started, 1));
    // This wait falls outside traverse_s, which is already written.
    m_clock.after(2, this, [this] {
        write(QStringLiteral("footprint_after_all_pages_mb"), fixed(ProcessProbe::footprintMB(), 0));
        write(QStringLiteral("done"), QStringLiteral("1"));
        end(true);
    });
}

void ScrollBench::end(bool finished)
{
    // m_done is emptied before the callback runs, so a second call finds nothing to run. The
    // moved-out function lives until the call returns, and no member is touched after it.
    if (m_done)
        std::exchange(m_done, nullptr)(finished);
}
