#pragma once
// The scroll benchmark: scrolls a page view from top to bottom at 4,000 pixels a second on the
// display's frames, measures the frames, the themed page draws and the memory held, then shows
// every page once. Each finding is appended to the report as a line "key value" once it is known,
// never while scrolling, so file access falls outside the measured frames.
//
// With the window on screen each display frame scrolls by the time since the last one and is
// painted at once; the intervals between painted frames are the measure. With the window covered,
// hidden or absent a timer scrolls a fixed step every frame period and the main-thread work of
// each step (its painting included) is the measure instead.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class Clock;
class QAbstractScrollArea;
class QWidget;

// The display's frames: calls `tick(timestamp, target)` on the GUI thread once per frame until
// stop(), with the frame's time and the next frame's on the benchmark's clock.
class FrameClock {
public:
    virtual ~FrameClock() = default;
    virtual void start(std::function<void(double timestamp, double target)> tick) = 0;
    virtual void stop() = 0;
};

class ScrollBench : public QObject {
public:
    // `done(finished)` runs once at the very end: `finished` is true when "done 1" was written,
    // false when the view had no document to walk. `frames` are the display's; by default a
    // precise timer at the refresh rate of the view's screen.
    ScrollBench(QWidget *view, QString out, std::function<void(bool finished)> done, Clock &clock,
                std::unique_ptr<FrameClock> frames = nullptr);
    ~ScrollBench() override;

    void start();
    // Appends one line: opened, appended to and closed each time. A line that cannot be written is
    // said on standard error, once per benchmark.
    void write(const QString &key, const QString &value);

    static constexpr double speed = 4000;  // pixels a second
    static constexpr double duration = 15; // seconds of scrolling at most

private:
    QAbstractScrollArea *scroller() const;
    // Scrolls by `step` and paints at once; false when there is nothing to scroll. `atEnd` tells
    // whether the new position is the last one.
    bool step(double step, bool &atEnd);
    void tick(double timestamp, double target);
    void timerTick(double since);
    void finishEarly();
    void finishScroll();
    void traverse(int index, double started);
    void end(bool finished);

    QPointer<QWidget> m_view;
    QString m_out;
    std::function<void(bool)> m_done;
    Clock &m_clock;
    std::unique_ptr<FrameClock> m_frames;
    bool m_linked = false; // display frames running
    bool m_timed = false;  // timer running
    double m_last = 0;
    double m_started = 0; // first frame's time
    bool m_ticked = false; // the first frame came
    QList<double> m_intervals;
    double m_frame = 1.0 / 60;
    QList<double> m_work;
    bool m_writeFailed = false;
    bool m_scrollDone = false;
};

