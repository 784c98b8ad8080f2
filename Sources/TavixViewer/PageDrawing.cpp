#include "PageDrawing.h"

#include <QCoreApplication>
#include <QThread>

#include <utility>

#include <mutex>

namespace {

struct Shared {
    std::mutex lock;
    PageTheme theme = PageTheme::normal;
    bool keepsPhotos = true;
    std::function<void(double)> firstDraw;
    int photoDraws = 0;
    int plainDraws = 0;
    qint64 count = 0;
    double seconds = 0;
    bool announcing = false;
};

Shared &shared()
{
    static Shared s;
    return s;
}

} // namespace

namespace PageDrawing {

PageTheme theme()
{
    std::lock_guard guard(shared().lock);
    return shared().theme;
}

void setTheme(PageTheme theme)
{
    std::lock_guard guard(shared().lock);
    shared().theme = theme;
}

bool keepsPhotos()
{
    std::lock_guard guard(shared().lock);
    return shared().keepsPhotos;
}

void setKeepsPhotos(bool keeps)
{
    std::lock_guard guard(shared().lock);
    shared().keepsPhotos = keeps;
}

Choice choice()
{
    std::lock_guard guard(shared().lock);
    return {shared().theme, shared().keepsPhotos};
}

void onFirstDraw(std::function<void(double)> hook)
{
    std::lock_guard guard(shared().lock);
    shared().firstDraw = std::move(hook);
}

int photoDraws()
{
    std::lock_guard guard(shared().lock);
    return shared().photoDraws;
}

int plainDraws()
{
    std::lock_guard guard(shared().lock);
    return shared().plainDraws;
}

Stats drawStats(bool reset)
{
    std::lock_guard guard(shared().lock);
    const Stats stats{shared().count, shared().seconds};
    if (reset) {
        shared().count = 0;
        shared().seconds = 0;
    }
    return stats;
}

PagesDrawingNotifier *notifier()
{
    // Lives as long as the process.
    static PagesDrawingNotifier *const n = [] {
        auto *made = new PagesDrawingNotifier;
        made->setObjectName(QLatin1String(pagesDrawing));
        if (QCoreApplication *app = QCoreApplication::instance())
            made->moveToThread(app->thread());
        return made;
    }();
    return n;
}

void announce()
{
    // Without an application there is no GUI thread to tell.
    if (!QCoreApplication::instance())
        return;
    {
        std::lock_guard guard(shared().lock);
        if (shared().announcing)
            return;
        shared().announcing = true;
    }
    PagesDrawingNotifier *n = notifier();
    QMetaObject::invokeMethod(
        n,
        [n] {
            {
                std::lock_guard guard(shared().lock);
                shared().announcing = false;
            }
            emit n->pagesDrawing();
        },
        Qt::QueuedConnection);
}

void record(double seconds)
{
    std::function<void(double)> hook;
    {
        std::lock_guard guard(shared().lock);
        ++shared().count;
        shared().seconds += seconds;
        hook = std::exchange(shared().firstDraw, nullptr);
    }
    if (hook)
        hook(seconds);
}

void countPhotoDraw()
{
    std::lock_guard guard(shared().lock);
    ++shared().photoDraws;
}

void countPlainDraw()
{
    std::lock_guard guard(shared().lock);
    ++shared().plainDraws;
}

} // namespace PageDrawing
