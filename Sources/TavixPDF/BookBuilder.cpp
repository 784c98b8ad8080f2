#include <TavixPDF/BookBuilder.h>

#include <TavixPDF/FigureRenderer.h>
#include <TavixPDF/PDFExtractor.h>
#include <TavixPDF/PNGWriters.h>
#include <TavixPDF/PageOCR.h>

#include <TavixCore/BookComposer.h>
#include <TavixCore/LayoutAnalyzer.h>

#include <Pdf/PdfFailure.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <mutex>
#include <thread>

namespace {

QString standardised(const QString &path) { return path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath(); }

bool isFileOf(const PdfDocument &document, const QString &url)
{
    return !document.isEncrypted() && !document.isLocked() && !document.path().isEmpty()
        && standardised(document.path()) == standardised(url);
}

std::optional<PdfDocument> open(const QString &path, PdfDocument::Engine engine = PdfDocument::Engine::shared)
{
    try {
        return PdfDocument::open(path, engine);
    } catch (const PdfFailure &) {
        return std::nullopt;
    }
}

std::optional<PdfPage> pageOf(const PdfDocument &document, int index)
{
    try {
        return document.page(index);
    } catch (const PdfFailure &) {
        return std::nullopt;
    }
}

// The paper threshold of a region's page: measured once per scanned page of one drawing pass.
class Paper {
public:
    explicit Paper(const QSet<int> &scanned) : m_scanned(scanned) {}
    int of(int index, const PdfPage &page)
    {
        if (!m_scanned.contains(index))
            return FigureRenderer::whitePaper;
        const auto known = m_cache.constFind(index);
        if (known != m_cache.cend())
            return *known;
        return *m_cache.insert(index, FigureRenderer::paperThreshold(page));
    }

private:
    const QSet<int> &m_scanned;
    QHash<int, int> m_cache;
};

QList<BookBuilder::Region> regionsOf(const Book &book, QList<int> *blocks)
{
    QList<BookBuilder::Region> regions;
    for (qsizetype i = 0; i < book.blocks.size(); ++i)
        if (const Figure *f = book.blocks[i].kind.asFigure()) {
            regions.append({int(book.blocks[i].page), f->box});
            blocks->append(int(i));
        }
    for (qsizetype i = 0; i < book.blocks.size(); ++i)
        if (const Equation *e = book.blocks[i].kind.asEquation()) {
            regions.append({int(book.blocks[i].page), e->box});
            blocks->append(int(i));
        }
    return regions;
}

QString fallbackTitle(const QString &url) { return QFileInfo(url).completeBaseName(); }

} // namespace

std::optional<BookBuilder::Output> BookBuilder::build(const PdfDocument &document, const QString &named, bool ocr,
                                                      double previewAfter, const Progress &progress,
                                                      const Preview &preview, const Stop &stop)
{
    if (document.isLocked())
        return std::nullopt;
    QElapsedTimer started;
    started.start();
    bool previewMade = false;
    const std::optional<QString> fresh = isFileOf(document, named) ? std::optional(named) : std::nullopt;
    int total = 0;
    try {
        total = document.pageCount();
    } catch (const PdfFailure &) {
    }

    BookBuilder::Drawings drawings;
    const PageOCR::Tally tally;
    const PDFExtractor::Result read = PDFExtractor::read(
        document, ocr ? &PDFExtractor::recognition : nullptr, fresh, PDFExtractor::pagesPerOpening,
        [&](const QList<PageInput> &pages, const QList<int> &scans) {
            if (progress)
                progress(int(pages.size()), total);
            if (!preview || previewMade || pages.size() >= total || started.elapsed() / 1000.0 <= previewAfter
                || (stop && stop()))
                return;
            const Output early =
                finish(document, pages, scans, named, PictureLink::Part::preview, PNGWriters::standard(), &drawings);
            if (!early.composed.chunks.isEmpty()) {
                previewMade = true;
                preview(early.composed);
            }
        },
        stop);
    if (stop && stop())
        return std::nullopt;

    // Nothing else of the build runs now: the pictures are drawn on every processor.
    Output output = finish(document, read.pages, read.imageOnlyPages, named, PictureLink::Part::book,
                           QThread::idealThreadCount(), &drawings);
    QSet<qint64> fetched;
    for (const PageInput &page : read.pages)
        fetched.insert(page.index);
    for (int page : read.crowdedPages)
        fetched.insert(page);
    for (int i = 0; i < total; ++i)
        if (!fetched.contains(i))
            output.unfetchedPages.append(i);
    output.crowdedPages = read.crowdedPages;
    output.lostRecognitions = tally.lost();
    output.unavailableRecognitions = tally.unavailable();
    return output;
}

std::optional<BookBuilder::Output> BookBuilder::build(const QString &path, bool ocr, double previewAfter,
                                                      const Progress &progress, const Preview &preview)
{
    const std::optional<PdfDocument> document = open(path);
    if (!document || document->isLocked())
        return std::nullopt;
    return build(*document, path, ocr, previewAfter, progress, preview);
}

BookBuilder::Output BookBuilder::finish(const PdfDocument &document, const QList<PageInput> &pages,
                                        const QList<int> &scans, const QString &url, PictureLink::Part part,
                                        int writers, Drawings *known)
{
    Output out;
    out.book = LayoutAnalyzer::book(pages);
    QList<int> blocks;
    const QList<Region> regions = regionsOf(out.book, &blocks);
    const QSet<int> scanned(scans.cbegin(), scans.cend());

    const QList<Picture> pictures = drawn(document, url, regions, scanned, writers, known);
    QHash<int, BookImage> images;
    for (int r = 0; r < regions.size(); ++r) {
        const Picture &picture = pictures[r];
        if (!picture)
            continue;
        const int index = blocks[r];
        Block &block = out.book.blocks[index];
        if (const Equation *e = block.kind.asEquation())
            block.kind = BlockKind::equation(Equation{e->numbers, picture->second, e->source, e->bodySize});
        else if (const Figure *f = block.kind.asFigure())
            block.kind = BlockKind::figure(Figure{f->caption, picture->second});
        out.pictures.insert(index, picture->first);
        images.insert(index, {PictureLink::source(index, part), picture->second.width, picture->second.height});
    }

    for (qsizetype i = 0; i < out.book.blocks.size(); ++i) {
        Block &block = out.book.blocks[i];
        if (images.contains(int(i)))
            continue;
        if (block.kind.isFigure()) {
            block.kind = BlockKind::paragraph();
        } else if (const Equation *e = block.kind.asEquation()) {
            if (!e->source.isEmpty())
                block.text = e->source;
            block.kind = BlockKind::paragraph();
        }
    }

    out.composed = BookComposer().compose(out.book, fallbackTitle(url), images);
    out.composed.pictures = out.pictures;
    out.imageOnlyPages = scans;
    out.pageCount = int(pages.size());
    return out;
}

QList<BookBuilder::Picture> BookBuilder::drawn(const PdfDocument &document, const QString &url,
                                              const QList<Region> &regions, const QSet<int> &scanned, int writers,
                                              Drawings *known)
{
    QList<Picture> pictures(regions.size());
    QList<Region> wanted;
    QList<int> at;
    for (int r = 0; r < regions.size(); ++r) {
        if (known) {
            const auto found = known->constFind(regions[r]);
            if (found != known->cend()) {
                pictures[r] = *found;
                continue;
            }
        }
        wanted.append(regions[r]);
        at.append(r);
    }

    const int workers = std::min(int(wanted.size()), writers);
    std::optional<QList<Picture>> apart;
    if (workers > 1 && isFileOf(document, url))
        apart = drawnApart(document, url, wanted, scanned, workers);
    std::optional<PNGWriters> serial;
    if (!apart) {
        serial.emplace(int(wanted.size()), writers);
        Paper paper(scanned);
        for (int w = 0; w < wanted.size(); ++w) {
            const std::optional<PdfPage> page = pageOf(document, wanted[w].page);
            if (!page)
                continue;
            std::optional<FigureRenderer::Drawn> drawn = FigureRenderer::drawn(*page, wanted[w].box);
            if (!drawn)
                continue;
            serial->write(std::move(*drawn), paper.of(wanted[w].page, *page), w);
        }
    }
    for (int w = 0; w < wanted.size(); ++w) {
        Picture &picture = pictures[at[w]];
        picture = apart ? (*apart)[w] : serial->result(w);
        if (known)
            known->insert(wanted[w], picture);
    }
    return pictures;
}

std::optional<QList<BookBuilder::Picture>> BookBuilder::drawnApart(const PdfDocument &document, const QString &url,
                                                                   const QList<Region> &regions,
                                                                   const QSet<int> &scanned, int workers)
{
    int pageCount = 0;
    try {
        pageCount = document.pageCount();
    } catch (const PdfFailure &) {
        return std::nullopt;
    }
    const int n = int(regions.size());
    workers = std::max(workers, 1);
    QList<Picture> results(n);
    QList<bool> done(workers, false);
    std::mutex lock;

    auto work = [&](int a) {
        // Each worker draws in an engine of its own: none waits on another's allocations.
        const std::optional<PdfDocument> own = open(url, PdfDocument::Engine::alone);
        try {
            if (!own || own->isEncrypted() || own->isLocked() || own->pageCount() != pageCount)
                return;
        } catch (const PdfFailure &) {
            return;
        }
        Paper paper(scanned);
        QList<std::pair<int, Picture>> local;
        for (int r = a * n / workers; r < (a + 1) * n / workers; ++r) {
            const std::optional<PdfPage> page = pageOf(*own, regions[r].page);
            if (!page)
                continue;
            const std::optional<FigureRenderer::Drawn> drawn = FigureRenderer::drawn(*page, regions[r].box);
            if (!drawn)
                continue;
            const std::optional<FigureRenderer::Cut> cut = FigureRenderer::cut(*drawn, paper.of(regions[r].page, *page));
            if (!cut)
                continue;
            if (const std::optional<QByteArray> png = FigureRenderer::png(cut->image))
                local.append({r, std::pair{*png, cut->box}});
        }
        std::lock_guard guard(lock);
        for (auto &[r, picture] : local)
            results[r] = std::move(picture);
        done[a] = true;
    };

    std::vector<std::thread> threads;
    for (int a = 1; a < workers; ++a)
        threads.emplace_back(work, a);
    work(0);
    for (std::thread &t : threads)
        t.join();
    if (done.contains(false))
        return std::nullopt;
    return results;
}

std::optional<PdfDocument> BookBuilder::unlockedCopy(const PdfDocument &document, const QString &file)
{
    if (document.isLocked())
        return std::nullopt;
    const std::optional<PdfDocument> onDisk = open(file);
    if (!onDisk || !onDisk->isLocked())
        return std::nullopt;
    try {
        return document.copy();
    } catch (const PdfFailure &) {
        return std::nullopt;
    }
}

bool BookBuilder::mayCache(const std::optional<PdfDocument> &document, const QString &file)
{
    if (!document || document->isEncrypted())
        return false;
    const std::optional<PdfDocument> onDisk = open(file);
    return !onDisk || !onDisk->isLocked();
}
