#include "PDFExtractor.h"

#include "TextLayerPages.h"

#include <Foundation/Files.h>
#include <Foundation/Text.h>
#include <Pdf/PdfDocument.h>
#include <Pdf/PdfFailure.h>
#include <Pdf/PdfPage.h>

#include <QFile>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

// Tells whether the file at a path is still the one that was read: same file, size and time.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified;

    static std::optional<FileIdentity> of(const QString &path)
    {
        struct stat st;
        if (::stat(Files::encodeName(path).constData(), &st) != 0)
            return std::nullopt;
        return FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    }

    friend bool operator==(const FileIdentity &a, const FileIdentity &b)
    {
        return a.device == b.device && a.inode == b.inode && a.size == b.size
            && a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
    }
};

// The file opened again, when it is provably the file the caller's document came from.
std::optional<PdfDocument> reopen(const QString &path, const std::optional<FileIdentity> &first,
                                  const PdfDocument &document, int pageCount, PdfDocument::Engine engine)
{
    if (!first || FileIdentity::of(path) != first)
        return std::nullopt;
    try {
        PdfDocument again = PdfDocument::reopen(path, document, engine);
        if (again.isEncrypted() || again.isLocked() || again.pageCount() != pageCount || FileIdentity::of(path) != first)
            return std::nullopt;
        return again;
    } catch (const PdfFailure &) {
        return std::nullopt;
    }
}

// Pages handed to the result, and to the caller's callback, in their order, each once its
// recognition is in. With several recognizer children, recognitions run side by side on threads
// of their own, at most one per child; with one, or in this process (whose recognizer belongs to
// its thread), each runs here when asked.
class PagesInOrder {
public:
    PagesInOrder(PDFExtractor::Result &result, const PDFExtractor::OnPage &onPage,
                 const PDFExtractor::Recognition *ocr)
        : m_result(result), m_onPage(onPage), m_ocr(ocr)
    {
    }
    // Leaving early (a failure on the way) hands nothing on, but no recognition outlives the pages.
    ~PagesInOrder()
    {
        for (Waiting &waiting : m_waiting)
            if (waiting.job)
                waiting.job->thread.join();
    }
    PagesInOrder(const PagesInOrder &) = delete;
    PagesInOrder &operator=(const PagesInOrder &) = delete;

    // `recognized` stands for the page when its recognition finds lines; the page is as wide and
    // high as it is shown then.
    void add(PageInput page, bool imageOnly, std::optional<PdfPage> recognized = std::nullopt)
    {
        Waiting waiting{std::move(page), imageOnly, {}, nullptr};
        if (recognized) {
            waiting.shown = recognized->geometry().displaySize();
            // Asked only now: reading without recognition makes no clients.
            if (!m_width)
                m_width = m_ocr->width();
            if (*m_width <= 1) {
                take(std::move(waiting), m_ocr->recognize(*recognized));
                return;
            }
            while (m_running >= *m_width)
                handOn(true);
            waiting.job = std::make_unique<Job>();
            waiting.job->thread = m_ocr->thread([job = waiting.job.get(), page = *recognized, ocr = m_ocr] {
                job->lines = ocr->recognize(page);
                job->done = true;
            });
            ++m_running;
        }
        m_waiting.push_back(std::move(waiting));
        handOn(false);
    }

    void finish()
    {
        while (!m_waiting.empty())
            handOn(true);
    }

private:
    struct Job {
        std::thread thread;
        QList<TextSegment> lines;
        std::atomic<bool> done = false;
    };
    struct Waiting {
        PageInput page;
        bool imageOnly;
        QSizeF shown;
        std::unique_ptr<Job> job;
    };

    // Hands on the pages at the front whose recognition is in; with `wait`, waits for the first
    // one still running.
    void handOn(bool wait)
    {
        while (!m_waiting.empty()) {
            Waiting &front = m_waiting.front();
            QList<TextSegment> lines;
            if (front.job) {
                if (!wait && !front.job->done)
                    return;
                front.job->thread.join();
                --m_running;
                wait = false;
                lines = std::move(front.job->lines);
            }
            Waiting taken = std::move(front);
            m_waiting.pop_front();
            take(std::move(taken), std::move(lines));
        }
    }

    void take(Waiting waiting, QList<TextSegment> lines)
    {
        if (!lines.isEmpty()) {
            waiting.page.segments = std::move(lines);
            waiting.page.width = waiting.shown.width();
            waiting.page.height = waiting.shown.height();
        }
        if (waiting.imageOnly)
            m_result.imageOnlyPages.append(int(waiting.page.index));
        m_result.pages.append(std::move(waiting.page));
        if (m_onPage)
            m_onPage(m_result.pages, m_result.imageOnlyPages);
    }

    PDFExtractor::Result &m_result;
    const PDFExtractor::OnPage &m_onPage;
    const PDFExtractor::Recognition *m_ocr; // set whenever a page to recognise is added
    std::optional<int> m_width; // recognitions side by side
    int m_running = 0;
    std::deque<Waiting> m_waiting;
};

qsizetype characterCount(const QList<TextSegment> &segments)
{
    qsizetype n = 0;
    for (const TextSegment &s : segments)
        n += Text::graphemeCount(s.text);
    return n;
}

// One page as read, to be handed on in page order.
struct PageRead {
    enum class Outcome { lost, crowded, read };
    int index = 0;
    Outcome outcome = Outcome::lost;
    PageInput input;
    bool imageOnly = false;
    std::optional<PdfPage> recognized; // the page, when its picture is to be recognised
};

PageRead readPage(const PdfDocument &document, int i, bool ocr)
{
    PageRead out;
    out.index = i;
    try {
        const PdfPage page = document.page(i);
        // A page with more text than a page may hold is left out, to be named as not read.
        try {
            (void)page.text();
        } catch (const PdfFailure &failure) {
            if (failure.kind == PdfFailure::Kind::tooMuchText) {
                out.outcome = PageRead::Outcome::crowded;
                return out;
            }
        }
        const QRectF crop = page.cropBox();
        out.input = PageInput{i, crop.width(), crop.height(), PDFExtractor::segments(page, crop)};

        // A page whose only text is a watermark is a page of text with nothing to read.
        const auto showsText = [&] {
            try {
                return !out.input.segments.isEmpty() || PDFExtractor::showsSlantedText(page.text());
            } catch (const PdfFailure &) {
                return false;
            }
        };
        bool recognized = false;
        if (showsText()) {
            if (ocr || characterCount(out.input.segments) <= 400) {
                const TextLayer::PictureText kind = TextLayer::pictureText(page);
                if (kind == TextLayer::PictureText::stamped(false)) {
                    out.imageOnly = true;
                    recognized = ocr;
                } else {
                    recognized = ocr && kind.kind != TextLayer::PictureText::Kind::text;
                }
            }
        } else if (!TextLayer::paintsNothing(page)) {
            out.imageOnly = true;
            recognized = ocr;
        }
        // Recognised lines lie on the page as it is shown, and so does the page that holds them.
        if (recognized)
            out.recognized = page;
        out.outcome = PageRead::Outcome::read;
    } catch (const PdfFailure &) {
        out = PageRead{};
        out.index = i;
    }
    return out;
}

// The pages of a long document read in shares side by side, each share by a thread reading the
// file opened again in an engine of its own, so that no thread waits on another's document or
// allocations. The shares are taken in their order, at most a few ahead of the one handed on.
class SharesAhead {
public:
    SharesAhead(const QString &path, const FileIdentity &first, const PdfDocument &document, int count, int every,
                bool ocr, int workers)
        : m_path(path), m_first(first), m_document(document), m_count(count), m_every(every), m_ocr(ocr),
          m_shares(size_t((count + every - 1) / every)), m_ahead(2 * workers)
    {
        for (int w = 0; w < workers; ++w)
            m_threads.emplace_back([this] { work(); });
    }
    ~SharesAhead()
    {
        {
            std::lock_guard guard(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }
    SharesAhead(const SharesAhead &) = delete;
    SharesAhead &operator=(const SharesAhead &) = delete;

    // Share `k`'s pages once read, asking `stop` while waiting; none once it answers true.
    std::optional<std::vector<PageRead>> take(int k, const std::function<bool()> &stop)
    {
        std::unique_lock guard(m_mutex);
        m_handed = k;
        m_changed.notify_all();
        while (!m_shares[size_t(k)].done) {
            if (stop && stop()) {
                m_stopping = true;
                m_changed.notify_all();
                return std::nullopt;
            }
            m_changed.wait_for(guard, std::chrono::milliseconds(20));
        }
        return std::move(m_shares[size_t(k)].pages);
    }

private:
    struct Share {
        std::vector<PageRead> pages;
        bool done = false;
    };

    void work()
    {
        for (;;) {
            int k;
            {
                std::unique_lock guard(m_mutex);
                m_changed.wait(guard, [&] { return m_stopping || m_next >= int(m_shares.size()) || m_next < m_handed + m_ahead; });
                if (m_stopping || m_next >= int(m_shares.size()))
                    return;
                k = m_next++;
            }
            const PdfDocument own = reopen(m_path, m_first, m_document, m_count, PdfDocument::Engine::alone).value_or(m_document);
            std::vector<PageRead> pages;
            for (int i = k * m_every; i < std::min(m_count, (k + 1) * m_every) && !m_stopping; ++i)
                pages.push_back(readPage(own, i, m_ocr));
            std::lock_guard guard(m_mutex);
            m_shares[size_t(k)] = Share{std::move(pages), true};
            m_changed.notify_all();
        }
    }

    const QString m_path;
    const FileIdentity m_first;
    const PdfDocument m_document;
    const int m_count, m_every;
    const bool m_ocr;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Share> m_shares;
    const int m_ahead;
    int m_next = 0, m_handed = 0;
    std::atomic<bool> m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace

PDFExtractor::Result PDFExtractor::read(const PdfDocument &document, const Recognition *ocr,
                                        const std::optional<QString> &fresh, int perOpening, const OnPage &onPage,
                                        const std::function<bool()> &stop)
{
    Result result;
    if (document.isLocked())
        return result;
    std::optional<FileIdentity> first;
    if (fresh)
        first = FileIdentity::of(*fresh);
    int count = 0;
    try {
        count = document.pageCount();
    } catch (const PdfFailure &) {
    }
    const int every = perOpening > 0 ? std::max(perOpening, (count + mostOpenings - 1) / mostOpenings) : 0;
    PagesInOrder handed(result, onPage, ocr);
    const auto hand = [&](PageRead &&page) {
        if (page.outcome == PageRead::Outcome::crowded)
            result.crowdedPages.append(page.index);
        else if (page.outcome == PageRead::Outcome::read)
            handed.add(std::move(page.input), page.imageOnly, std::move(page.recognized));
    };

    const int shares = every > 0 ? (count + every - 1) / every : 0;
    const int workers = std::min({shares, int(std::thread::hardware_concurrency()), mostReaders});
    if (fresh && first && workers > 1) {
        SharesAhead ahead(*fresh, *first, document, count, every, ocr != nullptr, workers);
        const auto stopped = [&] { return stop && stop(); };
        for (int k = 0; k < shares && !stopped(); ++k) {
            std::optional<std::vector<PageRead>> pages = ahead.take(k, stop);
            if (!pages)
                break;
            for (size_t i = 0; i < pages->size() && !stopped(); ++i)
                hand(std::move((*pages)[i]));
        }
    } else {
        PdfDocument inUse = document;
        for (int i = 0; i < count; ++i) {
            if (stop && stop())
                break;
            if (fresh && every > 0 && i % every == 0)
                inUse = reopen(*fresh, first, document, count, PdfDocument::Engine::shared).value_or(document);
            hand(readPage(inUse, i, ocr != nullptr));
        }
    }
    handed.finish();
    return result;
}

std::optional<PDFExtractor::Result> PDFExtractor::read(const QString &path, const Recognition *ocr)
{
    try {
        const PdfDocument document = PdfDocument::open(path);
        return read(document, ocr, std::nullopt, pagesPerOpening, {});
    } catch (const PdfFailure &) {
        return std::nullopt;
    }
}

bool PDFExtractor::isLocked(const QString &path)
{
    try {
        return PdfDocument::open(path).isLocked();
    } catch (const PdfFailure &) {
        return false;
    }
}
