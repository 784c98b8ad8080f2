/*
 * Makes small, predictable books and opens a real BookSession whose build, web page, clock,
 * preferences and cache come from the rig. The build closure plays a BuildScript page by page on a
 * worker and hands back a book, which the session shows in a FakeWeb or the real engine. Since the
 * setup's closures use the rig's members, the rig has to outlive its sessions.
 */
#include "SessionFakes.h"

#include "ReadMode/WebEngine.h"

#include <QCoreApplication>
#include <QTest>

#include <chrono>
#include <cmath>
#include <thread>

ComposedBook bookOf(int chunks, int pages)
{
    ComposedBook book;
    book.title = u"A Book"_qs;
    for (int i = 0; i < chunks; ++i) {
        const QString text = u"Sentence number %1 of the book."_qs.arg(i);
        // The range is taken before the text grows and leaves out the newline: sentence 0 has 30
        // characters, so sentence 1 starts at 31.
        book.chunks.append({text, {book.text.size(), text.size()}});
        book.text += text + u'\n';
        book.body += u"<p><span class=\"s\" id=\"s%1\" data-s=\"%1\">%2</span></p>"_qs.arg(i).arg(text);
        // Integer division spreads the sentences over pages counted from 0: with 20 sentences on
        // 10 pages, sentence 10 gets 100 / 20, page 5.
        book.pages.append(i * pages / std::max(chunks, 1));
    }
    return book;
}

ComposedBook longBook(int chunks)
{
    ComposedBook book = bookOf(chunks, 10);
    // Only the body is replaced; chunks and text keep the sentences without the padding.
    book.body.clear();
    for (int i = 0; i < chunks; ++i)
        book.body += u"<p><span class=\"s\" id=\"s%1\" data-s=\"%1\">%2</span></p>\n"_qs.arg(i).arg(
            book.chunks[i].text + QString(250, u'x'));
    return book;
}

SessionRig::SessionRig() : defaults(dir.filePath(u"d.json"_qs)), prefs(defaults) {}

SessionRig::~SessionRig()
{
    // Set before the wait, so that a build spinning through a long first page, which does not look
    // at stop, ends early.
    release = true;
    BookSession::finishStoppedBuilds();
}

std::unique_ptr<BookSession> SessionRig::open(const QString &file, BuildScript script,
                                              std::optional<PdfDocument> unlocked)
{
    BookSession::Setup setup;
    setup.build = [this, script](const PdfDocument &, const QString &, const BookBuilder::Progress &progress,
                                 const BookBuilder::Preview &preview, const BookBuilder::Stop &stop)
        -> std::optional<BookBuilder::Output> {
        ++builds;
        const struct Ended {
            std::atomic<int> &count;
            ~Ended() { ++count; }
        } ending{ended};
        if (script.pageSeconds > 0) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(script.pageSeconds);
            while (!release && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
        }
        if (script.waitForStop)
            while (!stop())
                std::this_thread::yield();
        for (int page = 1; page <= script.pages && !stop(); ++page) {
            progress(page, script.pages);
            if (script.previewAfterPage == page) {
                preview(bookOf(script.previewChunks, script.pages));
                while (script.holdAfterPreview && !release && !stop())
                    std::this_thread::yield();
            }
        }
        if (script.nothing)
            return std::nullopt;
        // Stop only cuts the page loop short, so a stopped build still returns a whole book.
        BookBuilder::Output out;
        out.composed = book ? *book : bookOf(script.chunks, script.pages);
        out.lostRecognitions = script.lost;
        out.imageOnlyPages = script.lost ? QList<int>{0} : QList<int>{};
        return out;
    };
    setup.web = [this](PictureServer &pictures) -> std::unique_ptr<BookWeb> {
        if (realWeb)
            return WebEngine::bookView(pictures);
        auto fake = std::make_unique<FakeWeb>();
        // The returned pointer carries the ownership; this one is valid only while the fake page
        // lives.
        web = fake.get();
        return fake;
    };
    setup.clock = &clock;
    setup.prefs = &prefs;
    setup.preparingNow = [this](double after) {
        preparingAskedWith = after;
        return preparingAnswer;
    };
    setup.cache = BookCache(dir.filePath(u"books"_qs));
    setup.keepsBooks = [this] { return keeps; };
    setup.engine = [this]() -> ReadEngine & { return reading.engine; };
    auto ticks = std::make_shared<std::atomic<int>>(0);
    // Each reading is one step on: with seconds at 1 they are 0, 1, 2, so two in a row differ by
    // the scripted build time.
    setup.stopwatch = [ticks, seconds = script.seconds] { return seconds * (*ticks)++; };
    setup.exportSettings = [this] { return exportSettings; };
    setup.renderer = renderer ? renderer : [seconds = clipSeconds](const ReadAloudSettings &) {
        return std::make_unique<ClipRenderer>([seconds](const PreparedUtterance &) {
            // At the default 0.5 seconds this is 12000 samples, and the step of 0.06 radians gives
            // a tone of about 229 Hz.
            ClipRenderer::Clip clip{std::vector<float>(size_t(24000 * seconds)), 24000};
            for (size_t i = 0; i < clip.samples.size(); ++i)
                clip.samples[i] = 0.3f * float(std::sin(double(i) * 0.06));
            return clip;
        });
    };
    setup.writeAudio = writeAudio ? writeAudio : AudioExport::write;
    auto session = std::make_unique<BookSession>(file, std::move(unlocked), std::move(setup));
    QObject::connect(session.get(), &BookSession::readingChanged, session.get(),
                     [this, s = session.get()] { readings.append(s->reading()); });
    return session;
}

bool SessionRig::delivered(const BookSession &session)
{
    // A failed build ends the wait with true as well; false means that neither came before the
    // timeout.
    return QTest::qWaitFor([&] { return !session.position().isEmpty() || session.status().kind == BookSession::Status::Kind::failed; });
}
