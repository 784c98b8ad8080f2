#include "PDFExtractor.h"

#include "PageOCR.h"
#include "TextLayerPages.h"

#include <Foundation/Files.h>
#include <Foundation/Text.h>
#include <Pdf/PdfDocument.h>
#include <Pdf/PdfFailure.h>
#include <Pdf/PdfPage.h>

#include <QFile>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <thread>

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
                                  const PdfDocument &document, int pageCount)
{
    if (!first || FileIdentity::of(path) != first)
        return std::nullopt;
    try {
        PdfDocument again = PdfDocument::reopen(path, document);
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
    PagesInOrder(PDFExtractor::Result &result, const PDFExtractor::OnPage &onPage)
        : m_result(result), m_onPage(onPage)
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
                m_width = PageOCR::width();
            if (*m_width <= 1) {
                take(std::move(waiting), PDFExtractor::recognize(*recognized));
                return;
            }
            while (m_running >= *m_width)
                handOn(true);
            waiting.job = std::make_unique<Job>();
            waiting.job->thread = PageOCR::thread([job = waiting.job.get(), page = *recognized] {
                job->lines = PDFExtractor::recognize(page);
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

} // namespace

PDFExtractor::Result PDFExtractor::read(const PdfDocument &document, bool ocr, const std::optional<QString> &fresh,
                                        int perOpening, const OnPage &onPage, const std::function<bool()> &stop)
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
    PdfDocument inUse = document;
    const int every = perOpening > 0 ? std::max(perOpening, (count + mostOpenings - 1) / mostOpenings) : 0;
    PagesInOrder handed(result, onPage);

    for (int i = 0; i < count; ++i) {
        if (stop && stop())
            break;
        if (fresh && every > 0 && i % every == 0)
            inUse = reopen(*fresh, first, document, count).value_or(document);

        std::optional<PdfPage> page;
        try {
            page = inUse.page(i);
        } catch (const PdfFailure &) {
            continue;
        }
        // A page with more text than a page may hold is left out, to be named as not read.
        try {
            (void)page->text();
        } catch (const PdfFailure &failure) {
            if (failure.kind == PdfFailure::Kind::tooMuchText) {
                result.crowdedPages.append(i);
                continue;
            }
        }
        const QRectF crop = page->cropBox();
        PageInput read{i, crop.width(), crop.height(), PDFExtractor::segments(*page, crop)};

        // A page whose only text is a watermark is a page of text with nothing to read.
        const auto showsText = [&] {
            try {
                return !read.segments.isEmpty() || showsSlantedText(page->text());
            } catch (const PdfFailure &) {
                return false;
            }
        };
        bool imageOnly = false, recognized = false;
        if (showsText()) {
            if (ocr || characterCount(read.segments) <= 400) {
                const TextLayer::PictureText kind = TextLayer::pictureText(*page);
                if (kind == TextLayer::PictureText::stamped(false)) {
                    imageOnly = true;
                    recognized = ocr;
                } else {
                    recognized = ocr && kind.kind != TextLayer::PictureText::Kind::text;
                }
            }
        } else if (!TextLayer::paintsNothing(*page)) {
            imageOnly = true;
            recognized = ocr;
        }
        // Recognised lines lie on the page as it is shown, and so does the page that holds them.
        handed.add(std::move(read), imageOnly, recognized ? page : std::nullopt);
    }
    handed.finish();
    return result;
}

std::optional<PDFExtractor::Result> PDFExtractor::read(const QString &path, bool ocr)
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
