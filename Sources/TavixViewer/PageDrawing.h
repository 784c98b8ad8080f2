#pragma once
// Process-wide state of themed drawing, behind one lock: the theme pages are drawn in, whether
// photographs stay untinted, draw counters and timings, a one-shot first-draw hook, and the
// coalesced "tavix.pagesDrawing" signal. Callable from any thread unless said otherwise.

#include "PageTheme.h"

#include <QObject>

#include <functional>

// Emits pagesDrawing() on the GUI thread when themed drawing happened; a burst of draws gives one.
class PagesDrawingNotifier : public QObject {
    Q_OBJECT
signals:
    void pagesDrawing();
};

namespace PageDrawing {

inline constexpr char pagesDrawing[] = "tavix.pagesDrawing"; // the notifier's object name

// Written on the GUI thread by the window's model; the view must then redraw its pages.
PageTheme theme();
void setTheme(PageTheme theme);
bool keepsPhotos();
void setKeepsPhotos(bool keeps);

// Both, read in one locked step: one draw uses one choice throughout.
struct Choice {
    PageTheme theme;
    bool keepsPhotos = true;
};
Choice choice();

// Called once, with the duration in seconds of the next recorded draw, then cleared.
void onFirstDraw(std::function<void(double seconds)> hook);

// Dark-theme draws with a photograph redrawn untinted, and dark-theme draws left plain.
int photoDraws();
int plainDraws();

struct Stats {
    qint64 count = 0;
    double seconds = 0;
};
// Draws recorded and their summed durations; `reset` sets both to 0 in the same locked step.
Stats drawStats(bool reset);

// The notifier, made on first use and living on the GUI thread.
PagesDrawingNotifier *notifier();

// For the drawing itself.
void announce();
void record(double seconds);
void countPhotoDraw();
void countPlainDraw();

} // namespace PageDrawing
