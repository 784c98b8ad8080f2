#include "BookSession.h"

#include "App/LaunchOptions.h"
#include "BookWeb.h"
#include "PictureServer.h"
#include "ReadEngine.h"
#include "WebEngine.h"

#include <Foundation/Clock.h>
#include <Foundation/Defaults.h>
#include <Foundation/Files.h>
#include <Pdf/PdfFailure.h>
#include <TavixCore/BookPage.h>
#include <TavixCore/Citations.h>
#include <TavixCore/ReadPrefs.h>
#include <TavixCore/ReferenceList.h>
#include <TavixPDF/OCRWarmup.h>
#include <TavixPDF/PDFExtractor.h>
#include <TavixPDF/PageOCR.h>
#include <TavixPDF/PageOCRWatch.h>
#include <TavixPDF/ReadNotice.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QPointer>
#include <QSysInfo>

#include <charconv>
#include <cmath>
#include <mutex>
#include <vector>

// What the worker shares with the session: the stop request and the progress throttle's counter.
struct BookSession::Shared {
    std::atomic<bool> stop = false;
    int lastReported = 0; // worker only
};

namespace {

const QString passwordMessage =
    QStringLiteral("This PDF needs a password. Type it in page view, then come back to Read.");


// Runs `action` on the GUI thread later, while the session still exists.
template <typename Action> void post(const QPointer<BookSession> &session, Action action)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [session, action = std::move(action)]() mutable {
            if (session)
                action(*session);
        },
        Qt::QueuedConnection);
}

QList<IndexRange> indexRanges(const QList<ChunkRange> &runs)
{
    QList<IndexRange> out;
    for (const ChunkRange &run : runs)
        out.append({run.lower, run.upper});
    return out;
}

// The pictures of a book, copied out of whatever storage the book keeps them in.
QMap<int, QByteArray> ownPictures(const ComposedBook &book)
{
    QMap<int, QByteArray> out;
    for (auto it = book.pictures.cbegin(); it != book.pictures.cend(); ++it)
        out.insert(it.key(), QByteArray(it.value().constData(), it.value().size()));
    return out;
}

} // namespace

BookSession::Setup BookSession::Setup::standard()
{
    Setup setup;
    setup.build = [](const PdfDocument &document, const QString &named, const BookBuilder::Progress &progress,
                     const BookBuilder::Preview &preview, const BookBuilder::Stop &stop) {
        return BookBuilder::build(document, named, true, previewAfter, progress, preview, stop);
    };
    setup.web = WebEngine::bookView;
    setup.clock = &Clock::real();
    setup.prefs = &ReadPrefs::shared();
    setup.preparingNow = [](double after) { return OCRWarmup::preparingNow(after); };
    setup.cache = BookSession::cache();
    setup.stopwatch = [] { return Clock::real().now(); };
    setup.keepsBooks = [] { return BookSession::keepsBooks(); };
    setup.engine = []() -> ReadEngine & { return ReadEngine::shared(); };
    useStandardExport(setup);
    return setup;
}

const BookCache &BookSession::cache()
{
    static const BookCache cache = BookCache::standard(LaunchOptions::shared().bookCache);
    return cache;
}

bool BookSession::keepsBooks()
{
    return BookCache::enabled(LaunchOptions::shared().bookCache,
                              Defaults::standard().boolean(QString::fromLatin1(BookCache::keepKey)));
}

QString BookSession::buildStamp(const QString &version, qint64 size, double modified)
{
    // The shortest digits that read back to the same value, never with an exponent.
    char digits[64];
    const auto written = std::to_chars(digits, digits + sizeof digits, modified, std::chars_format::fixed);
    QString time = QString::fromLatin1(digits, written.ptr - digits);
    if (std::isfinite(modified) && !time.contains(u'.'))
        time += QStringLiteral(".0");
    return version + u' ' + QString::number(size) + u' ' + time;
}

const QString &BookSession::buildStamp()
{
    static const QString stamp = [] {
        const QString version = QCoreApplication::applicationVersion();
        const QFileInfo file(QCoreApplication::applicationFilePath());
        const bool known = file.exists();
        const qint64 size = known ? file.size() : 0;
        const double modified =
            known ? double(file.lastModified().toMSecsSinceEpoch()) / 1000.0 : 0.0;
        return buildStamp(version.isEmpty() ? QStringLiteral("-") : version, size, modified);
    }();
    return stamp;
}

double BookSession::preparingAfter()
{
    static const double after =
        QCoreApplication::arguments().contains(QStringLiteral("--ocr-stall-check")) ? 0.5 : 3.0;
    return after;
}

BookSession::BookSession(const QString &url, std::optional<PdfDocument> unlocked, Setup setup)
    : m_setup(std::move(setup)), m_url(url), m_pictures(new PictureServer(this)),
      m_skipsCitations(m_setup.prefs->skipsCitations()), m_skipsReferences(m_setup.prefs->skipsReferences()),
      m_readsFootnotes(m_setup.prefs->readsFootnotes()), m_skipsTables(m_setup.prefs->skipsTables()),
      m_shared(std::make_shared<Shared>())
{
    // The book is made while the web page starts, which takes a while the first time.
    build(std::move(unlocked));
    m_web = m_setup.web(*m_pictures);
    const QPointer<BookSession> self(this);
    m_web->onLoaded = [self](const QUrl &url) {
        if (self)
            self->loaded(url);
    };
    m_web->onMessage = [self](const QJsonValue &message) {
        if (self)
            self->receive(message);
    };
    // The preferences announce a change before storing it: read them on a later turn.
    connect(m_setup.prefs, &ReadPrefs::willChange, this, [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                applyView();
                applyCitations();
                applySkips();
            },
            Qt::QueuedConnection);
    });
    connect(qApp, &QCoreApplication::aboutToQuit, this, &BookSession::stopBuild);
}

BookSession::~BookSession()
{
    stopBuild();
    // The page goes before the picture handler it asks.
    m_web.reset();
}

QWidget *BookSession::webView() const { return m_web->widget(); }

namespace {

// The threads of stopped builds, each still finishing the page it was reading.
struct StoppedBuilds {
    std::mutex mutex;
    std::vector<std::thread> threads;
    void finish()
    {
        std::vector<std::thread> all;
        {
            const std::lock_guard lock(mutex);
            all.swap(threads);
        }
        for (std::thread &thread : all)
            thread.join();
    }
    ~StoppedBuilds() { finish(); }
};

StoppedBuilds &stoppedBuilds()
{
    static StoppedBuilds builds;
    return builds;
}

} // namespace

void BookSession::stopBuild()
{
    m_shared->stop = true;
    // A page being recognised takes seconds: the build finishes it on its own thread, which owns
    // what it works with, and posts nothing once stopped.
    if (m_worker.joinable()) {
        StoppedBuilds &stopped = stoppedBuilds();
        const std::lock_guard lock(stopped.mutex);
        stopped.threads.push_back(std::move(m_worker));
    }
}

void BookSession::finishStoppedBuilds() { stoppedBuilds().finish(); }

void BookSession::close()
{
    stopBuild();
    if (exportTask)
        exportTask();
    if (plan)
        m_setup.engine().release(*this);
    m_web->removeHandler();
}

void BookSession::build(std::optional<PdfDocument> unlocked)
{
    m_opened = m_setup.clock->now();
    watchPreparing();
    const QPointer<BookSession> self(this);
    m_worker = std::thread([self, setup = m_setup, url = m_url, unlocked = std::move(unlocked), shared = m_shared] {
        Result result = background(setup, url, unlocked, shared, self);
        // The book is stored after it is shown: a long book takes a while to write.
        const std::optional<QString> keepAs = std::exchange(result.keepAs, std::nullopt);
        const std::optional<ComposedBook> kept = keepAs ? result.book : std::nullopt;
        if (!shared->stop)
            post(self, [result = std::move(result)](BookSession &session) mutable { session.deliver(std::move(result)); });
        if (keepAs && kept)
            setup.cache.keep(*kept, *keepAs);
    });
}

void BookSession::watchPreparing()
{
    if (m_finished) {
        setPreparing(false);
        return;
    }
    const bool now = m_setup.preparingNow(preparingAfter());
    setPreparing(now);
    if (now)
        m_preparingSeen = true;
    m_setup.clock->after(0.25, this, [this] { watchPreparing(); });
}

BookSession::Result BookSession::background(const Setup &setup, const QString &url,
                                            const std::optional<PdfDocument> &unlocked,
                                            const std::shared_ptr<Shared> &shared,
                                            const QPointer<BookSession> &self)
{
    std::optional<PdfDocument> document = unlocked;
    if (!document) {
        try {
            document = PdfDocument::open(url);
        } catch (const PdfFailure &) {
        }
    }
    if (document && document->isLocked())
        return {std::nullopt, passwordMessage, QStringLiteral("built"), std::nullopt};

    std::optional<QString> key;
    if (setup.keepsBooks() && BookBuilder::mayCache(document, url) && setup.cache.folder()) {
        key = BookCache::key(url, QString::fromLatin1(cacheSettings), buildStamp(), QSysInfo::prettyProductName());
        if (key)
            if (std::optional<ComposedBook> kept = setup.cache.book(*key))
                return {std::move(kept), std::nullopt, QStringLiteral("cache"), std::nullopt};
    }
    if (!document)
        return {std::nullopt, ReadNotice::unreadable(), QStringLiteral("built"), std::nullopt};

    const double started = setup.stopwatch();
    // About fifty reports for a long document, every page of a short one, always the last.
    const BookBuilder::Progress progress = [self, shared](int done, int count) {
        if (done != count && done - shared->lastReported < (count < 50 ? 1 : count / 50))
            return;
        shared->lastReported = done;
        const QString text = QStringLiteral("Page %1 of %2").arg(done).arg(count);
        post(self, [text](BookSession &session) { session.setReading(text); });
    };
    const BookBuilder::Preview preview = [self](const ComposedBook &book) {
        post(self, [book](BookSession &session) { session.showPreview(book); });
    };
    const BookBuilder::Stop stop = [shared] { return shared->stop.load(); };
    std::optional<BookBuilder::Output> output = setup.build(*document, url, progress, preview, stop);
    if (shared->stop)
        return {};
    if (!output)
        return {std::nullopt, ReadNotice::unreadable(), QStringLiteral("built"), std::nullopt};

    // This build's own lost reads, not those of other windows' builds.
    const bool stalled = output->lostRecognitions > 0;
    const bool forGood = PageOCR::watch()->stalled();
    const int scans = int(output->imageOnlyPages.size());
    if (output->composed.chunks.isEmpty())
        return {std::nullopt, ReadNotice::empty(scans, stalled, forGood), QStringLiteral("built"), std::nullopt};
    const bool keep = key && setup.keepsBooks() && !output->recognitionIncomplete()
                   && BookCache::worthKeeping(setup.stopwatch() - started, stalled) && !shared->stop;
    return {std::move(output->composed), std::nullopt, QStringLiteral("built"),
            ReadNotice::missing(scans, stalled, forGood, output->unfetchedPages, output->crowdedPages),
            keep ? key : std::nullopt};
}

void BookSession::setReading(const QString &text)
{
    if (m_reading == text)
        return;
    m_reading = text;
    emit readingChanged();
}

void BookSession::setPreparing(bool on)
{
    if (m_preparing == on)
        return;
    m_preparing = on;
    emit preparingChanged();
}

void BookSession::setPdfPage(std::optional<int> page)
{
    if (m_pdfPage == page)
        return;
    m_pdfPage = page;
    emit pdfPageChanged();
}

void BookSession::setNotice(const QString &notice)
{
    if (m_notice == notice)
        return;
    m_notice = notice;
    emit noticeChanged();
}

QString BookSession::page(const ComposedBook &book, const QString &body) const
{
    ComposedBook shown = book;
    shown.body = body;
    return BookPage::html(shown, m_setup.prefs->theme(),
                          ReaderPalette(m_setup.prefs->customPage(), m_setup.prefs->customText()));
}

void BookSession::showPreview(const ComposedBook &book)
{
    if (m_finished || m_previewShown)
        return;
    m_previewChunks = book.chunks;
    m_pictures->parts[PictureLink::Part::preview] = ownPictures(book);
    // Only the first piece: the whole book follows soon.
    m_web->load(page(book, BookPage::pieces(book.body).first()));
}

void BookSession::deliver(Result result)
{
    m_madeIn = m_setup.clock->now() - m_opened;
    m_finished = true;
    m_source = result.source;
    setNotice(result.notice.value_or(QString()));
    if (!result.book) {
        lockedOut = PDFExtractor::isLocked(m_url);
        m_status = Status::failed(result.failure.value_or(QString()));
        emit statusChanged();
        if (const std::optional<QString> &report = LaunchOptions::shared().bookReport)
            (void)Files::replaceAtomically(*report,
                                         (u"book_source failed\nreason "_qs + m_status.message + u'\n').toUtf8());
        return;
    }
    ComposedBook book = std::move(*result.book);
    title = book.title;
    m_chunks = book.chunks;
    // The page is asked for first: the web engine lays it out while the plan is made here.
    if (!m_previewShown) {
        loadFinal(book, std::nullopt);
    } else {
        const QPointer<BookSession> self(this);
        m_web->evaluate(QStringLiteral("tavix.top()"), [self, book](const QVariant &answer) {
            if (!self)
                return;
            std::optional<int> anchor;
            if (const std::optional<int> n = whole(QJsonValue::fromVariant(answer)))
                anchor = ComposedBook::place(*n, self->m_previewChunks, self->m_chunks);
            self->loadFinal(book, anchor);
        });
    }
    m_setup.engine(); // ready before anyone reads
    m_skipsCitations = m_setup.prefs->skipsCitations();
    plan = ReadAloudPlan(m_skipsCitations ? Citations::spoken(m_chunks) : m_chunks);
    m_skipsReferences = m_setup.prefs->skipsReferences();
    m_readsFootnotes = m_setup.prefs->readsFootnotes();
    m_skipsTables = m_setup.prefs->skipsTables();
    m_footnotes = book.footnotes;
    m_tables = book.tables;
    pages = book.pages;
    m_printed = book.printed;
    skipped = makeSkipped();
    m_position = QString::number(m_chunks.size()) + u" sentences"_qs;
    emit positionChanged();
}

void BookSession::loadFinal(const ComposedBook &book, std::optional<int> anchor)
{
    m_pictures->parts[PictureLink::Part::book] = ownPictures(book);
    // A long book is shown from its first piece at once; the others follow once it has loaded.
    m_rest = BookPage::pieces(book.body);
    m_finalLoad = m_web->load(page(book, m_rest.takeFirst()));
    m_anchor = anchor;
}

QList<IndexRange> BookSession::makeSkipped() const
{
    QList<IndexRange> runs;
    if (m_skipsReferences)
        runs = indexRanges(ReferenceList::runs(m_chunks));
    if (!m_readsFootnotes)
        runs += indexRanges(m_footnotes);
    if (m_skipsTables)
        runs += indexRanges(m_tables);
    return SkippingQueue::normalised(runs, int(m_chunks.size()));
}
