#include "TileRenderer.h"

#include <QMetaObject>
#include <QObject>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

// One pool for every page view, so that split panes share the processor instead of competing.
// One thread: the engine locks its glyph cache for every glyph it draws, so tiles of text drawn side
// by side mostly wait for each other; a page of text takes longer to draw on seven threads than on
// one, at several times the processor time. The page's small picture, drawn first, stands in while
// a slow page's tiles come one after another.
QThreadPool *TileRenderer::pool()
{
    static QThreadPool *instance = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return instance;
}

// The drawing closure lives here, not in the pool's task, so that a cancelled job's captures (the
// document, the draw hook's state) are let go on the GUI thread rather than on a worker.
struct TileRenderer::Job {
    std::atomic<bool> cancelled{false};
    int generation = 0;
    std::function<QImage()> render; // guarded by the mailbox's mutex until a worker takes it
};

// Lets workers reach the renderer while it exists and nothing after; counts the drawings under way
// so that the renderer can wait for them before what they draw from goes away.
struct TileRenderer::Mailbox {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
    TileRenderer *owner = nullptr;
    QObject *receiver = nullptr;
};

TileRenderer::TileRenderer(QObject *receiver, std::function<void(const TileKey &)> delivered)
    : m_mailbox(std::make_shared<Mailbox>()), m_delivered(std::move(delivered))
{
    m_mailbox->owner = this;
    m_mailbox->receiver = receiver;
}

TileRenderer::~TileRenderer()
{
    clear();
    waitForRunning();
    std::lock_guard lock(m_mailbox->mutex);
    m_mailbox->owner = nullptr;
}

void TileRenderer::cancel(const std::shared_ptr<Job> &job)
{
    job->cancelled = true;
    std::function<QImage()> dropped;
    std::lock_guard lock(m_mailbox->mutex);
    dropped.swap(job->render);
}

void TileRenderer::waitForRunning()
{
    std::unique_lock lock(m_mailbox->mutex);
    m_mailbox->idle.wait(lock, [this] { return m_mailbox->running == 0; });
}

const QImage *TileRenderer::find(const TileKey &key, bool *stale)
{
    auto it = m_cache.find(key);
    if (it == m_cache.end())
        return nullptr;
    it->used = ++m_clock;
    if (stale)
        *stale = it->generation != generation(key.page);
    return &it->image;
}

void TileRenderer::request(const TileKey &key, int priority, std::function<QImage()> render)
{
    const int gen = generation(key.page);
    if (auto it = m_cache.constFind(key); it != m_cache.cend() && it->generation == gen)
        return;
    if (auto it = m_pending.constFind(key); it != m_pending.cend()) {
        if ((*it)->generation == gen)
            return;
        cancel(*it);
    }
    auto job = std::make_shared<Job>();
    job->generation = gen;
    job->render = std::move(render);
    m_pending.insert(key, job);
    std::shared_ptr<Mailbox> mailbox = m_mailbox;
    pool()->start(
        [mailbox, job, key] {
            std::function<QImage()> render;
            {
                std::lock_guard lock(mailbox->mutex);
                if (job->cancelled || !mailbox->owner || !job->render)
                    return;
                render.swap(job->render);
                ++mailbox->running;
            }
            QImage image;
            try {
                image = render();
            } catch (...) {
                image = QImage();
            }
            render = nullptr; // its captures go while the renderer still waits for us
            std::lock_guard lock(mailbox->mutex);
            --mailbox->running;
            mailbox->idle.notify_all();
            if (job->cancelled || !mailbox->owner)
                return;
            QMetaObject::invokeMethod(
                mailbox->receiver,
                [mailbox, job, key, image] {
                    if (mailbox->owner)
                        mailbox->owner->arrived(key, job->generation, job, image);
                },
                Qt::QueuedConnection);
        },
        priority);
}

void TileRenderer::arrived(const TileKey &key, int gen, const std::shared_ptr<Job> &job, const QImage &image)
{
    auto it = m_pending.find(key);
    if (it == m_pending.end() || it->get() != job.get())
        return; // cancelled or replaced meanwhile
    m_pending.erase(it);
    if (job->cancelled)
        return;
    auto old = m_cache.find(key);
    if (old != m_cache.end()) {
        m_bytes -= old->image.sizeInBytes();
        m_cache.erase(old);
    }
    m_cache.insert(key, Tile{image, gen, ++m_clock});
    m_bytes += image.sizeInBytes();
    evict();
    m_delivered(key);
}

void TileRenderer::keepOnly(const QSet<TileKey> &wanted)
{
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (wanted.contains(it.key())) {
            ++it;
        } else {
            cancel(*it);
            it = m_pending.erase(it);
        }
    }
}

void TileRenderer::invalidate(int page) { ++m_generation[page]; }

void TileRenderer::invalidateAll() { ++m_all; }

void TileRenderer::clear()
{
    keepOnly({});
    m_cache.clear();
    m_bytes = 0;
}

void TileRenderer::evict()
{
    if (m_bytes <= m_budget)
        return;
    QList<std::pair<quint64, TileKey>> order;
    for (auto it = m_cache.cbegin(); it != m_cache.cend(); ++it)
        if (it->used < m_frameStart)
            order.append({it->used, it.key()});
    std::sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[used, key] : order) {
        if (m_bytes <= m_budget)
            break;
        m_bytes -= m_cache.value(key).image.sizeInBytes();
        m_cache.remove(key);
    }
}
