#pragma once
// The Read mode of one document window: builds the window's PDF into a composed book on a worker
// (or finds it in the book cache), shows an early preview of a long build, then the book, in its
// web page; follows the reader's place on the original page. Everything but the build runs on
// the GUI thread. BookSessionWeb.cpp holds the page side: loads, the script bridge, the look.

#include <Core/ReadAloudPlan.h>
#include <Pdf/PdfDocument.h>
#include <Reader/SkippingQueue.h>
#include <TavixCore/AudioExport.h>
#include <TavixCore/BookCache.h>
#include <TavixCore/ComposedBook.h>
#include <TavixPDF/BookBuilder.h>

#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class BookWeb;
class Clock;
class PictureServer;
class ReadEngine;
class ReadPrefs;
class QWidget;

// The sentence being read, for the original-page pane: its number, its PDF page (from 0) and its
// text as printed when the book keeps that, else as spoken.
struct PageSentence {
    int n = 0;
    int page = 0;
    QString text;
    friend bool operator==(const PageSentence &, const PageSentence &) = default;
};

class BookSession : public QObject {
    Q_OBJECT
public:
    struct Status {
        enum class Kind { failed, building, ready };
        Kind kind = Kind::building;
        QString message; // failed only
        static Status failed(const QString &message) { return {Kind::failed, message}; }
        friend bool operator==(const Status &, const Status &) = default;
    };

    // What the session is built with; standard() is the application's.
    struct Setup {
        // Runs on the worker: the builder with the session's preview delay.
        std::function<std::optional<BookBuilder::Output>(const PdfDocument &, const QString &named,
                                                         const BookBuilder::Progress &,
                                                         const BookBuilder::Preview &, const BookBuilder::Stop &)>
            build;
        std::function<std::unique_ptr<BookWeb>(PictureServer &)> web;
        Clock *clock = nullptr;
        ReadPrefs *prefs = nullptr;
        std::function<bool(double after)> preparingNow;
        BookCache cache{std::nullopt};
        // Seconds on a monotonic scale, read on the worker to time the build.
        std::function<double()> stopwatch;
        std::function<bool()> keepsBooks;
        // The read engine the session reads with; made, when first asked, as the book arrives.
        std::function<ReadEngine &()> engine;
        // The audio export: its voice settings, the voice that renders them, and the writer (run on
        // the export's own thread).
        std::function<ReadAloudSettings()> exportSettings;
        std::function<std::unique_ptr<SpeechRenderer>(const ReadAloudSettings &)> renderer;
        std::function<AudioExport::Result(const QList<PreparedUtterance> &, SpeechRenderer &, const QString &,
                                          const std::map<int, QString> &, const QString &,
                                          const std::function<void(double)> &, std::stop_token)>
            writeAudio;
        static Setup standard();
    };

    // How an audio export ended, when it was not cancelled: the file's measures, or why it failed.
    struct AudioOutcome {
        std::optional<AudioExport::Result> result;
        QString failure; // the error's description, without a result
    };
    // Gets none for a cancelled export.
    using AudioDone = std::function<void(const std::optional<AudioOutcome> &)>;

    static constexpr double previewAfter = 0.4;
    // How the cache key names the book's settings.
    static constexpr const char *cacheSettings = "ocr 1 notes numbered";

    // The application's book cache, made on first use from the launch options.
    static const BookCache &cache();
    // Keep Books: the launch option, else the stored setting; a stored value not a Boolean is absent.
    static bool keepsBooks();
    static const QString &buildStamp();
    // The stamp of an executable: "version size seconds".
    static QString buildStamp(const QString &version, qint64 size, double modified);
    static double preparingAfter();

    BookSession(const QString &url, std::optional<PdfDocument> unlocked, Setup setup = Setup::standard());
    ~BookSession() override;

    const Status &status() const { return m_status; }
    const QString &position() const { return m_position; }
    std::optional<int> pdfPage() const { return m_pdfPage; }
    const std::optional<PageSentence> &pdfSentence() const { return m_pdfSentence; }
    bool previewShown() const { return m_previewShown; }
    const QString &reading() const { return m_reading; }
    bool preparing() const { return m_preparing; }
    const QString &notice() const { return m_notice; }
    void setNotice(const QString &notice);
    const QString &exporting() const { return m_exporting; }
    // Set while an audio export runs; calling it cancels the export.
    std::function<void()> exportTask;

    // Writes the book as spoken audio to `to` on a thread of its own, publishing its progress in
    // `exporting`. Returns at once, never calling `done`, without a plan or while an export runs;
    // `done` is called on the GUI thread, also when the session is gone by then.
    void exportAudio(const QString &to, AudioDone done);
    // The export of "--export-audio": its measures or failure go to `to` + ".report".
    void exportForCheck(const QString &to);

    std::optional<ReadAloudPlan> plan;
    std::optional<QString> title;
    bool playWhenShown = false;
    QList<int> pages;
    QList<IndexRange> skipped;
    bool lockedOut = false;

    QWidget *webView() const;
    // The page the book is shown in.
    BookWeb &web() const { return *m_web; }
    const QString &source() const { return m_source; }
    std::optional<double> previewIn() const { return m_previewIn; }
    double madeIn() const { return m_madeIn; }
    bool preparingSeen() const { return m_preparingSeen; }

    // The chunk runs reading aloud passes over, from the session's copies of the flags.
    QList<IndexRange> makeSkipped() const;
    // Turns the original page to the page of a sentence, once the book is ready.
    void follow(int sentence);
    // Marks a sentence in the page (none: no mark) and publishes its position, page and text.
    void show(std::optional<int> n);
    // Runs a page script and hands over its result when that is a whole number; none for any
    // other result or a script that failed.
    void evaluate(const QString &script, std::function<void(std::optional<int>)> done);
    // Saves the visible page as a PNG file a moment later; nothing is written when it fails.
    void snapshot(const QString &to);
    // Brings the plan and the skipped runs in line with the shared reading choices.
    void applyCitations();
    void applySkips();
    // A message the page posted.
    void receive(const QJsonValue &message);
    // Sends the current look to the page, once it shows the book or its preview.
    void applyView();
    // The look as one page script.
    static QString viewScript(const ReadPrefs &prefs);
    // Ends the build and the ties to the page; the window is closing. A build in the middle of a
    // page is told to stop and ends on its own thread; nothing here waits for it.
    void close();
    // Waits for the builds of closed sessions to end (the application's last step, tests).
    static void finishStoppedBuilds();

signals:
    void statusChanged();
    void positionChanged();
    void pdfPageChanged();
    void pdfSentenceChanged();
    void previewShownChanged();
    void readingChanged();
    void preparingChanged();
    void noticeChanged();
    void exportingChanged();

private:
    struct Result {
        std::optional<ComposedBook> book;
        std::optional<QString> failure;
        QString source = QStringLiteral("built");
        std::optional<QString> notice;
        // The cache key to store the book under once it has been handed over.
        std::optional<QString> keepAs = std::nullopt;
    };
    struct Shared;

    void build(std::optional<PdfDocument> unlocked);
    void watchPreparing();
    static Result background(const Setup &setup, const QString &url, const std::optional<PdfDocument> &unlocked,
                             const std::shared_ptr<Shared> &shared, const QPointer<BookSession> &self);
    void showPreview(const ComposedBook &book);
    void deliver(Result result);
    void loadFinal(const ComposedBook &book, std::optional<int> anchor);
    void loaded(const QUrl &url);
    // Hands the page the next piece of a long book; then every other piece, one after another,
    // and calls `done` once all are in.
    // True while the page of `load` is shown and the web view is not going away.
    bool showing(const std::optional<QUrl> &load) const;
    void addPiece();
    void addRest(std::function<void()> done);
    // Calls `then` once every picture of the page has loaded, asking up to `tries` times 50 ms
    // apart (none: at once).
    void whenPicturesIn(int tries, std::function<void()> then);
    // What follows the final page's load once the book report, when asked for, is written.
    void afterShowing();
    // Gathers the book report from the page, writes it to `path`, then calls `then`.
    void writeReport(const QString &path, std::function<void()> then);
    // The runs as the book report writes them: "3..<5 9..<12", or "none".
    static QString runs(const QList<ChunkRange> &runs);
    // The report's lines that need no page script.
    QString reportHead() const;
    // "page<TAB>text" per chunk, each on one line.
    static QString pagesFile(const QList<int> &pages, const QList<SpeechChunk> &chunks);

    void setExporting(const QString &text);
    // The application's export settings, voices and writer.
    static void useStandardExport(Setup &setup);
    void stopBuild();
    // A JSON number that is a whole number an int holds.
    static std::optional<int> whole(const QJsonValue &value);
    // The reader page of `book` holding `body` (the whole of its body or a piece of it).
    QString page(const ComposedBook &book, const QString &body) const;
    void setReading(const QString &text);
    void setPreparing(bool on);
    void setPdfPage(std::optional<int> page);
    void setPdfSentence(const std::optional<PageSentence> &sentence);

    Setup m_setup;
    QString m_url;
    PictureServer *m_pictures;
    std::unique_ptr<BookWeb> m_web;
    Status m_status;
    QString m_position;
    std::optional<int> m_pdfPage;
    std::optional<PageSentence> m_pdfSentence;
    bool m_previewShown = false;
    QString m_reading;
    bool m_preparing = false;
    bool m_preparingSeen = false;
    QString m_notice;
    QString m_exporting;
    QList<SpeechChunk> m_chunks;
    bool m_skipsCitations, m_skipsReferences, m_readsFootnotes, m_skipsTables;
    QList<ChunkRange> m_footnotes, m_tables;
    QMap<int, QString> m_printed;
    QString m_source = QStringLiteral("built");
    double m_opened = 0;
    double m_madeIn = 0;
    std::optional<double> m_previewIn;
    QList<SpeechChunk> m_previewChunks;
    std::optional<QUrl> m_finalLoad;
    bool m_finished = false;
    std::optional<int> m_anchor;
    QStringList m_rest; // the pieces of the book the page does not have yet
    std::shared_ptr<Shared> m_shared;
    std::thread m_worker;
    std::jthread m_exporter;
};
