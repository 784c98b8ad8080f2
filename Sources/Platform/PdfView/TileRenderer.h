#pragma once

#include <QHash>
#include <QImage>
#include <QSet>

#include <functional>
#include <memory>

class QObject;
class QThreadPool;

// One rendered piece of a page: column `x` and row `y` of the page's tile grid at render scale
// `scale` (device pixels per point × 1000). The page's low-resolution placeholder is x = y = -1.
struct TileKey {
    int page = 0;
    int scale = 0;
    int x = 0;
    int y = 0;
    bool operator==(const TileKey &) const = default;
};
inline size_t qHash(const TileKey &k, size_t seed = 0) { return qHashMulti(seed, k.page, k.scale, k.x, k.y); }

// Renders tiles on a process-wide pool of worker threads and keeps them in a cache bounded in
// bytes, least recently used out first (never a tile used in the current frame). Work that is no
// longer wanted is cancelled before it starts and dropped when it ends. All calls on the GUI thread.
class TileRenderer {
public:
    // `delivered` runs on the GUI thread after a tile has arrived; `receiver` scopes the delivery.
    TileRenderer(QObject *receiver, std::function<void(const TileKey &)> delivered);
    // Waits for the drawings under way: none may run on a draw hook or pages whose owner has gone.
    ~TileRenderer();
    TileRenderer(const TileRenderer &) = delete;
    TileRenderer &operator=(const TileRenderer &) = delete;

    // A cached tile (possibly stale: drawn before its page changed), or nullptr. Marks it used.
    const QImage *find(const TileKey &key, bool *stale = nullptr);
    // Asks for a tile unless a current one is cached or on its way; higher priorities run first.
    // `render` runs on a worker thread; an exception or a null image leaves the tile blank.
    void request(const TileKey &key, int priority, std::function<QImage()> render);
    // Cancels the requested tiles that are not in `wanted`.
    void keepOnly(const QSet<TileKey> &wanted);
    bool pending(const TileKey &key) const { return m_pending.contains(key); }
    int pendingCount() const { return int(m_pending.size()); }

    // Marks the tiles of a page (or of every page) stale; they are still drawn until replaced.
    void invalidate(int page);
    void invalidateAll();
    // Forgets every tile and cancels every request (another document).
    void clear();
    // Starts a frame: tiles found from now on are kept from eviction until the next frame.
    void beginFrame() { m_frameStart = m_clock + 1; }

    qint64 bytes() const { return m_bytes; }
    // The process-wide pool of drawing threads.
    static QThreadPool *pool();
    void setBudget(qint64 bytes)
    {
        m_budget = bytes;
        evict();
    }

private:
    struct Tile {
        QImage image;
        int generation = 0;
        quint64 used = 0;
    };
    struct Job;
    struct Mailbox;

    int generation(int page) const { return m_all + m_generation.value(page); }
    void arrived(const TileKey &key, int generation, const std::shared_ptr<Job> &job, const QImage &image);
    void evict();
    void cancel(const std::shared_ptr<Job> &job);
    void waitForRunning();

    std::shared_ptr<Mailbox> m_mailbox;
    std::function<void(const TileKey &)> m_delivered;
    QHash<TileKey, Tile> m_cache;
    QHash<TileKey, std::shared_ptr<Job>> m_pending;
    QHash<int, int> m_generation;
    int m_all = 0;
    quint64 m_clock = 0;      // counts uses, for least recently used order
    quint64 m_frameStart = 0; // uses from here on belong to the current frame
    qint64 m_bytes = 0;
    qint64 m_budget = 128ll << 20;
};
