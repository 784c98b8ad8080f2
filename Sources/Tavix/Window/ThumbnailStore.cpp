#include "ThumbnailStore.h"

#include <TavixViewer/PageDrawing.h>

#include <QHash>
#include <QPointer>

#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Least recently used first out, by count and by bytes.
class PictureCache {
public:
    const QImage *find(const QString &key)
    {
        const auto it = m_index.find(key);
        if (it == m_index.end())
            return nullptr;
        m_order.splice(m_order.end(), m_order, *it);
        return &(*it)->second;
    }
    void insert(const QString &key, const QImage &picture)
    {
        remove(key);
        m_order.emplace_back(key, picture);
        m_index.insert(key, std::prev(m_order.end()));
        m_bytes += picture.sizeInBytes();
        while (!m_order.empty() && (int(m_order.size()) > ThumbnailStore::countLimit || m_bytes > ThumbnailStore::byteLimit))
            remove(m_order.front().first);
    }
    void clear()
    {
        m_order.clear();
        m_index.clear();
        m_bytes = 0;
    }
    int count() const { return int(m_order.size()); }
    qint64 bytes() const { return m_bytes; }

private:
    void remove(const QString &key)
    {
        const auto it = m_index.find(key);
        if (it == m_index.end())
            return;
        m_bytes -= (*it)->second.sizeInBytes();
        m_order.erase(*it);
        m_index.erase(it);
    }
    std::list<std::pair<QString, QImage>> m_order;
    QHash<QString, std::list<std::pair<QString, QImage>>::iterator> m_index;
    qint64 m_bytes = 0;
};

struct Job {
    PdfPage page;
    PageTheme theme;
    double width;
    ThumbnailStore::Cancel cancelled;
    std::function<void(std::optional<QImage>)> done; // called on the drawing thread
};

} // namespace

struct ThumbnailStore::Members {
    Draw draw;
    PictureCache cache;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool stopping = false;
    std::thread worker;

    void run()
    {
        // Below the GUI and the page view's tiles: a raised nice value of this thread alone (a
        // QThread priority is no more than a hint on Linux).
        pthread_setname_np(pthread_self(), "tavix.thumbnail");
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
        for (;;) {
            std::optional<Job> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !jobs.empty(); });
                if (stopping)
                    return;
                job.emplace(std::move(jobs.front()));
                jobs.pop_front();
            }
            job->done(drawn(*job));
        }
    }

    // Never a picture in another theme or photographs choice than the one the request was made in.
    std::optional<QImage> drawn(const Job &job) const
    {
        const bool photos = PageDrawing::keepsPhotos();
        if (*job.cancelled || PageDrawing::theme() != job.theme)
            return std::nullopt;
        std::optional<QImage> picture = draw(job.page, job.width, 2);
        const PageDrawing::Choice after = PageDrawing::choice();
        if (after.theme != job.theme || after.keepsPhotos != photos)
            return std::nullopt;
        return picture;
    }
};

ThumbnailStore::ThumbnailStore(Draw draw, QObject *parent) : QObject(parent), d(std::make_unique<Members>())
{
    d->draw = std::move(draw);
    d->worker = std::thread([members = d.get()] { members->run(); });
}

ThumbnailStore::~ThumbnailStore()
{
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
        d->jobs.clear();
    }
    d->wake.notify_one();
    d->worker.join();
}

QString ThumbnailStore::key(int index, PageTheme theme, double width)
{
    return QStringLiteral("%1-%2-%3-%4")
        .arg(index)
        .arg(theme.rawValue())
        .arg(qint64(width))
        .arg(PageDrawing::keepsPhotos() ? QStringLiteral("true") : QStringLiteral("false"));
}

ThumbnailStore::Cancel ThumbnailStore::image(const PdfPage &page, int index, PageTheme theme, double width, Answer answer)
{
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    if (const QImage *stored = d->cache.find(key(index, theme, width))) {
        answer(*stored);
        return cancelled;
    }
    const QString asked = key(index, theme, width);
    const QPointer<ThumbnailStore> self(this);
    Job job{page, theme, width, cancelled, [self, asked, index, theme, width, answer](std::optional<QImage> picture) {
                QMetaObject::invokeMethod(
                    self.data(),
                    [self, asked, index, theme, width, answer, picture = std::move(picture)] {
                        if (!self)
                            return;
                        // Stored only when nothing the key holds changed meanwhile.
                        if (picture && key(index, theme, width) == asked) {
                            self->d->cache.insert(asked, *picture);
                            ++self->m_drawn;
                        }
                        answer(picture);
                    },
                    Qt::QueuedConnection);
            }};
    {
        std::lock_guard lock(d->mutex);
        d->jobs.push_back(std::move(job));
    }
    d->wake.notify_one();
    return cancelled;
}

void ThumbnailStore::emptyCache() { d->cache.clear(); }

int ThumbnailStore::count() const { return d->cache.count(); }

qint64 ThumbnailStore::bytes() const { return d->cache.bytes(); }
