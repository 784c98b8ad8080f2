// The session's audio export and book report over a scripted builder and a fake page.

#include "SessionFakes.h"

#include "App/LaunchOptions.h"
#include "ReadAloudKokoro/KokoroFakes.h"

#include <ReadAloudKokoro/KokoroReader.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// LW_FIXTURES has to expand to a quoted string, since it is joined to the file name as adjacent
// literals at compile time.
const QString article = QStringLiteral(LW_FIXTURES "/article.pdf");
using Outcome = std::optional<BookSession::AudioOutcome>;

// A file that can't be opened gives a null QString, which compares equal to an empty one. A test
// that must tell a missing file from an empty one has to check QFile::exists as well.
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A session whose final page has loaded.
std::unique_ptr<BookSession> shownSession(SessionRig &rig, BuildScript script = {.pages = 3, .chunks = 6})
{
    // The session is opened here, so a test puts its writer, renderer or book into the rig before
    // calling this. What it changes later, such as the session's skipped runs, it sets on the
    // returned session.
    auto session = rig.open(article, script);
    EXPECT_TRUE(SessionRig::delivered(*session));
    // The final page is the last load asked for. Without a preview that is load 0; with one it
    // would be load 1, and the index still holds. Until this load finishes the session stays in
    // the building state.
    rig.web->finish(int(rig.web->loads.size()) - 1);
    EXPECT_EQ(session->status().kind, BookSession::Status::Kind::ready);
    return session;
}

// What one export did: the outcome once it came, how often the completion ran, the texts shown.
struct Watch {
    // Two levels of optional. The outer one is empty until the completion has run; the inner one
    // is empty when the export was cancelled or its session closed. An outcome that is present
    // then holds either a result or a failure text.
    std::optional<Outcome> outcome;
    int calls = 0;
    QStringList shown;
    // The returned function writes through this Watch, so the Watch must stay where it is until
    // the export has ended. Functions from repeated calls share one counter, which is how a second
    // completion would show up in calls.
    BookSession::AudioDone done()
    {
        return [this](const Outcome &o) {
            outcome = o;
            ++calls;
        };
    }
    // Records the text at each change signal, the final empty one included, so shown is the full
    // sequence and not just the last state. It must be called before the export starts to catch
    // the first text. The session is the connection's context, so the connection goes with it.
    void follow(BookSession &session)
    {
        QObject::connect(&session, &BookSession::exportingChanged, &session,
                         [this, s = &session] { shown.append(s->exporting()); });
    }
    // Waits by running the event loop, which a completion coming from the export's thread needs in
    // order to be delivered. It returns as soon as calls is above zero and gives false after 60
    // seconds.
    bool ended() { return QTest::qWaitFor([this] { return calls > 0; }, 60000); }
};

// A writer that records the utterances and reports `fractions`, holding on until `release` is set
// or the export is cancelled.
struct ScriptedWriter {
    QList<double> fractions;
    // Atomic because the test sets it while the writer reads it during an export, and shared
    // because writer() copies the whole struct. It starts as true, so a writer nobody holds runs
    // straight through.
    std::shared_ptr<std::atomic<bool>> release = std::make_shared<std::atomic<bool>>(true);
    // Shared between the test's struct and the copy inside the writer. The tests read it once the
    // export has ended, so the plain list needs no lock.
    std::shared_ptr<QList<PreparedUtterance>> seen = std::make_shared<QList<PreparedUtterance>>();
    std::shared_ptr<QString> opening = std::make_shared<QString>();
    // The type is taken from the session's setup, so a changed signature there fails to compile
    // here. The lambda holds a copy of this struct: fractions must be filled in before this call,
    // while release and seen still reach the running writer through their shared pointers.
    decltype(BookSession::Setup::writeAudio) writer() const
    {
        return [*this](const QList<PreparedUtterance> &utterances, SpeechRenderer &, const QString &,
                       const std::map<int, QString> &, const QString &title,
                       const std::function<void(double)> &progress, std::stop_token cancel) {
            *seen = utterances;
            *opening = title;
            // All fractions are reported before the hold, so an export that is being held has
            // already shown its progress.
            for (double f : fractions)
                progress(f);
            while (!*release && !cancel.stop_requested())
                std::this_thread::yield();
            // Tested after the loop, whichever condition ended it, so a cancel wins when release
            // is set at the same time.
            if (cancel.stop_requested())
                throw AudioExportCancelled{};
            // The sentence count is the number of utterances received, so a test can see from the
            // result how many were left after skipping.
            return AudioExport::Result{1.5, int(utterances.size()), {}, 24000};
        };
    }
};

} // namespace

TEST(BookExport, ASecondExportDoesNothingAndNeverCallsBack)
{
    SessionRig rig;
    ScriptedWriter writer;
    // Held, so that the first export is sure to be still running when the second is asked for.
    writer.release->store(false);
    rig.writeAudio = writer.writer();
    auto session = shownSession(rig);
    Watch first, second;
    session->exportAudio(rig.dir.filePath(u"a.m4a"_qs), first.done());
    // exportTask holds something while an export runs and is empty otherwise. Calling it cancels
    // the export, as later tests do.
    ASSERT_TRUE(session->exportTask);
    session->exportAudio(rig.dir.filePath(u"b.m4a"_qs), second.done());
    writer.release->store(true);
    ASSERT_TRUE(first.ended());
    // Runs the event loop a little longer. A completion wrongly queued for the second export would
    // arrive now, before the counts are compared.
    QTest::qWait(50);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 0);
    EXPECT_FALSE(session->exportTask);
    EXPECT_EQ(session->exporting(), QString());
}

TEST(BookExport, WithoutAPlanNothingStarts)
{
    SessionRig rig;
    // The builder waits for a stop, so no book has been delivered when the export is asked for.
    auto session = rig.open(article, {.pages = 2, .chunks = 3, .waitForStop = true});
    Watch watch;
    session->exportAudio(rig.dir.filePath(u"a.m4a"_qs), watch.done());
    EXPECT_FALSE(session->exportTask);
    EXPECT_EQ(session->exporting(), QString());
}

TEST(BookExport, ProgressShowsEachWholePercentOnceThenCleansUpBeforeTheCompletion)
{
    SessionRig rig;
    ScriptedWriter writer;
    // Percentages are cut off, not rounded: 0.004 and 0.009 both give 0 and show once, and 0.011
    // gives 1. In floating point 0.29 times 100 falls just below 29, so the text says 28%.
    writer.fractions = {0.004, 0.009, 0.011, 0.29, 1.0};
    rig.writeAudio = writer.writer();
    auto session = shownSession(rig);
    Watch watch;
    watch.follow(*session);
    bool cleanAtCompletion = false;
    // The session's state is read inside the completion, because afterwards it would be clean
    // whatever the order had been. The outcome is then passed on to the Watch so that ended()
    // works as usual.
    session->exportAudio(rig.dir.filePath(u"a.m4a"_qs), [&](const Outcome &o) {
        cleanAtCompletion = session->exporting().isEmpty() && !session->exportTask;
        watch.done()(o);
    });
    ASSERT_TRUE(watch.ended());
    // The first text has no percentage, since it is set before the writer reports. The last one is
    // empty, since the text is cleared at the end.
    EXPECT_EQ(watch.shown, QStringList({u"Exporting audio"_qs, u"Exporting audio, 0%"_qs, u"Exporting audio, 1%"_qs,
                                        u"Exporting audio, 28%"_qs, u"Exporting audio, 100%"_qs, QString()}));
    EXPECT_TRUE(cleanAtCompletion);
    // The three steps rule out, in turn, a completion that didn't come, a cancelled export and a
    // failed one.
    ASSERT_TRUE(watch.outcome && *watch.outcome && (*watch.outcome)->result);
    EXPECT_EQ((*watch.outcome)->result->sentences, 6);
}

TEST(BookExport, SkippedRunsAreSteppedOverUnlessTheyStartTheBook)
{
    struct Case {
        QList<IndexRange> skipped;
        QList<int> exported;
    };
    // Ranges leave out their upper bound. With six chunks, 1 to 6 leaves chunk 0 alone, and 2 to 4
    // drops chunks 2 and 3. A run from 0 to 3 begins the book, so it is read after all and six
    // sentences are exported.
    for (const Case &c : {Case{{{1, 6}}, {0}}, Case{{{0, 3}}, {0, 1, 2, 3, 4, 5}},
                          Case{{{2, 4}}, {0, 1, 4, 5}}}) {
        SessionRig rig;
        ScriptedWriter writer;
        rig.writeAudio = writer.writer();
        auto session = shownSession(rig);
        // Set after the book is shown and before the export starts, so the case's runs stand in
        // for those the session worked out itself.
        session->skipped = c.skipped;
        Watch watch;
        session->exportAudio(rig.dir.filePath(u"a.m4a"_qs), watch.done());
        ASSERT_TRUE(watch.ended());
        QList<int> exported;
        for (const PreparedUtterance &u : *writer.seen)
            exported.append(u.index);
        EXPECT_EQ(exported, c.exported);
        EXPECT_EQ((*watch.outcome)->result->sentences, c.exported.size());
    }
}

TEST(BookExport, ARealFileWithChaptersAndTheFileNameAsOpeningTitle)
{
    SessionRig rig;
    ComposedBook book = bookOf(6, 3);
    // With no title in the book, the opening chapter takes its name from the target file without
    // the suffix: "Harbour talk".
    book.title.clear();
    // A level 1 heading at chunk 3 starts a second chapter there, with the heading's text as its
    // title. Chunks 0 to 2 stay in the opening chapter.
    book.chunks[3].headingLevel = 1;
    book.chunks[3].text = u"Second Part"_qs;
    rig.book = book;
    // No writer is scripted in this rig, so the session's own one runs and a file is written.
    auto session = shownSession(rig);
    Watch watch;
    const QString target = rig.dir.filePath(u"Harbour talk.m4a"_qs);
    session->exportAudio(target, watch.done());
    ASSERT_TRUE(watch.ended());
    ASSERT_TRUE(watch.outcome && *watch.outcome);
    ASSERT_TRUE((*watch.outcome)->result) << (*watch.outcome)->failure.toStdString();
    const AudioExport::Result &result = *(*watch.outcome)->result;
    EXPECT_EQ(result.sentences, 6);
    ASSERT_EQ(result.chapters.size(), 2u);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(result.chapters[0], (AudioExport::Chapter{u"Harbour talk"_qs, 0}));
    EXPECT_EQ(result.chapters[1].title, u"Second Part"_qs);
    // Chunks 0 to 2 come first, at 0.5 seconds of speech and a 0.2 second pause apiece, which puts
    // the heading at 2.1 seconds.
    EXPECT_NEAR(result.chapters[1].start, 3 * (0.5 + 0.2), 0.01); // three sentences and their pauses
    EXPECT_TRUE(QFileInfo(target).size() > 0);
    // Only the file: no temporary file beside it.
    EXPECT_EQ(QDir(rig.dir.path()).entryList({u"*.m4a"_qs}, QDir::Files | QDir::Hidden), QStringList{u"Harbour talk.m4a"_qs});
}

TEST(BookExport, CancelAndCloseReportNothingAndLeaveTheTargetAlone)
{
    for (bool closing : {false, true}) {
        SessionRig rig;
        // The gate and the counter are shared pointers captured by value, so the renderer can go
        // on using them for as long as it lives.
        auto gate = std::make_shared<std::atomic<bool>>(false);
        auto rendered = std::make_shared<std::atomic<int>>(0);
        rig.renderer = [gate, rendered](const ReadAloudSettings &) {
            return std::make_unique<ClipRenderer>([gate, rendered](const PreparedUtterance &) {
                // Counted before the wait, so a count above zero means the export is in the middle
                // of rendering a sentence.
                ++*rendered;
                while (!*gate)
                    std::this_thread::yield();
                return ClipRenderer::Clip{std::vector<float>(2400, 0.2f), 24000};
            });
        };
        auto session = shownSession(rig);
        const QString target = rig.dir.filePath(u"kept.m4a"_qs);
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // The target already has content. An export that opened it for writing straight away would
        // lose this text even when cancelled.
        old.write("earlier");
        old.close();
        Watch watch;
        session->exportAudio(target, watch.done());
        // Cancelling before this point could stop the export before it had rendered anything,
        // which would leave the interesting case untested.
        ASSERT_TRUE(QTest::qWaitFor([&] { return *rendered > 0; }));
        // The gate opens after the cancel, not before, so the export can't finish first. It must
        // be opened all the same: the renderer looks at nothing but the gate and would spin on
        // without it.
        if (closing)
            session->close();
        else
            session->exportTask();
        *gate = true;
        ASSERT_TRUE(watch.ended());
        EXPECT_FALSE(watch.outcome->has_value()) << closing;
        EXPECT_EQ(readAll(target), u"earlier"_qs);
        // Hidden files are listed too, so a temporary file with a leading dot and the same suffix
        // would be found.
        EXPECT_EQ(QDir(rig.dir.path()).entryList({u"*.m4a"_qs}, QDir::Files | QDir::Hidden), QStringList{u"kept.m4a"_qs});
        EXPECT_EQ(session->exporting(), QString());
    }
}

TEST(BookExport, TheCompletionComesAlsoWhenTheSessionIsGone)
{
    SessionRig rig;
    ScriptedWriter writer;
    // Release stays false throughout, so the writer's one way out is the cancel that comes from
    // destroying the session.
    writer.release->store(false);
    rig.writeAudio = writer.writer();
    auto session = shownSession(rig);
    Watch watch;
    session->exportAudio(rig.dir.filePath(u"a.m4a"_qs), watch.done());
    session.reset(); // cancels and waits for the export's thread
    ASSERT_TRUE(watch.ended());
    // The completion has run, but with an empty outcome, just as for a cancel by hand.
    EXPECT_FALSE(watch.outcome->has_value());
}

TEST(BookExport, TheNeuralVoicesFailureReachesTheCompletion)
{
    // Not offered here, and offered with a clip that fails.
    for (bool offered : {false, true}) {
        QTemporaryDir dir;
        VirtualClock clock;
        Defaults defaults{dir.filePath(u"d.json"_qs)};
        // Declared before the session's rig and so destroyed after it. The renderer below keeps a
        // reference to the reader, which must stay alive as long as the session can render.
        EngineRig voices(clock, defaults, offered);
        KokoroReader &reader = voices.kokoro;
        FakeSynth &clips = voices.clips;

        SessionRig rig;
        rig.exportSettings = {ReadAloudEngine::kokoro, u"af_heart"_qs, 1, std::nullopt};
        rig.renderer = [&reader](const ReadAloudSettings &) {
            return std::make_unique<ClipRenderer>([&reader](const PreparedUtterance &u) {
                KokoroClip clip = reader.exportClip(u, 45);
                return ClipRenderer::Clip{clip.samples, clip.sampleRate};
            });
        };
        auto session = shownSession(rig);
        Watch watch;
        const QString target = rig.dir.filePath(u"n.m4a"_qs);
        session->exportAudio(target, watch.done());
        // A voice that isn't offered fails without reaching the synthesiser, so there is no call
        // to wait for. When it is offered, a request has to be pending before it can be made to
        // fail.
        if (offered) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !clips.calls.empty(); }));
            EXPECT_EQ(clips.calls.front().voice, u"af_heart"_qs);
            clips.fail(KokoroError::failed(u"the model gave up"_qs));
        }
        ASSERT_TRUE(watch.ended());
        ASSERT_TRUE(watch.outcome && *watch.outcome);
        // A failure differs from a cancel: the outcome is present, but it carries a text instead
        // of a result.
        EXPECT_FALSE((*watch.outcome)->result);
        const KokoroError expected = offered ? KokoroError::failed(u"the model gave up"_qs) : KokoroError::notInstalled();
        EXPECT_EQ((*watch.outcome)->failure, expected.description());
        EXPECT_FALSE(QFile::exists(target));
    }
}

TEST(BookExport, TheCheckExportWritesItsReport)
{
    {
        SessionRig chaptered;
        chaptered.writeAudio = [](const QList<PreparedUtterance> &, SpeechRenderer &, const QString &,
                                  const std::map<int, QString> &, const QString &, const std::function<void(double)> &,
                                  std::stop_token) {
            // Values chosen to show the report's formats: 12.345 becomes 12.35, the rate 22050.9
            // is cut to 22050, and chapter starts get three decimals. The comma in the second
            // title must come through unchanged.
            return AudioExport::Result{12.345, 6, {{u"Opening"_qs, 0}, {u"Wind, Water"_qs, 4.25}}, 22050.9};
        };
        auto s = shownSession(chaptered);
        const QString out = chaptered.dir.filePath(u"out.m4a"_qs);
        s->exportForCheck(out);
        // exportForCheck takes no completion, so the appearance of the report beside the target is
        // the sign that the export has ended.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(out + u".report"_qs); }));
        EXPECT_EQ(readAll(out + u".report"_qs),
                  u"export_seconds 12.35\nexport_sentences 6\nexport_ms 0\nexport_chapters 2\nexport_engine system\n"
                  "export_rate 22050\nchapter 0.000 Opening\nchapter 4.250 Wind, Water\n"_qs);
    }
    {
        SessionRig failing;
        // The return type has to be written out. A lambda that just throws would be deduced as
        // returning void and would not fit the writer's type.
        failing.writeAudio = [](const QList<PreparedUtterance> &, SpeechRenderer &, const QString &,
                                const std::map<int, QString> &, const QString &, const std::function<void(double)> &,
                                std::stop_token) -> AudioExport::Result { throw AudioExportError::silent; };
        auto s = shownSession(failing);
        const QString out = failing.dir.filePath(u"out.m4a"_qs);
        s->exportForCheck(out);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(out + u".report"_qs); }));
        EXPECT_EQ(readAll(out + u".report"_qs),
                  u"export failed\nexport_engine system\nreason "_qs + description(AudioExportError::silent) + u'\n');
    }
    {
        SessionRig cancelled;
        ScriptedWriter held;
        held.release->store(false);
        cancelled.writeAudio = held.writer();
        auto s = shownSession(cancelled);
        const QString out = cancelled.dir.filePath(u"out.m4a"_qs);
        s->exportForCheck(out);
        // Works because exportTask is already set when exportForCheck returns. The held writer
        // then sees the cancel, and the report shrinks to a single line without an engine.
        s->exportTask();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(out + u".report"_qs); }));
        EXPECT_EQ(readAll(out + u".report"_qs), u"export cancelled\n"_qs);
    }
}

namespace {

// The report written after the final load, with the page's answers given in order.
struct ReportRun {
    // The order of these members matters: path is made from the rig's folder, and the session,
    // declared last, is destroyed before the rig it uses.
    SessionRig rig;
    QString path = rig.dir.filePath(u"r.txt"_qs);
    std::unique_ptr<BookSession> session;

    ReportRun(BuildScript script, const std::function<void(SessionRig &)> &prepare = {})
    {
        // Runs before the session opens, so a book or preferences set here are in place for the
        // build.
        if (prepare)
            prepare(rig);
        // The option is shared by the whole process. It is set before the session opens and reset
        // in the destructor, so sessions of later tests write no report.
        LaunchOptions::shared().bookReport = path;
        session = rig.open(article, script);
    }
    ~ReportRun() { LaunchOptions::shared().bookReport.reset(); }
    // Finishes the last load and answers the five scripts in turn.
    QString run(const QList<QVariant> &answers)
    {
        EXPECT_TRUE(SessionRig::delivered(*session));
        rig.web->finish(int(rig.web->loads.size()) - 1);
        for (int i = 0; i < answers.size(); ++i) {
            // A script is asked for once the one before it has been answered, so the list grows
            // during this loop. If one is missing the test fails here instead of reading past the
            // end.
            if (rig.web->answers.size() <= i) {
                ADD_FAILURE() << "script " << i << " was not asked";
                break;
            }
            // The report must not appear before the fifth answer is in; a file found here would
            // have been written too early.
            EXPECT_FALSE(QFile::exists(path)) << i;
            rig.web->answers[i](answers[i]);
        }
        return readAll(path);
    }
};

// In the order the scripts are asked. The first answer gets the label pictures_shown in the
// report, and the other four are written as they come.
const QList<QVariant> goodAnswers = {u"2 of 2"_qs, u"line_height 27px\nfont_size 18px"_qs, u"dim 0.55"_qs,
                                     u"page_bg rgb(1, 2, 3)"_qs, u"live_page_bg rgb(16, 32, 42)"_qs};

} // namespace

TEST(BookReport, LinesInOrderWithRunsAndTheStepsAfterWaitingForIt)
{
    ReportRun none({.pages = 2, .chunks = 4});
    // Times count from opening: 0.25 before delivery gives made_ms 250, and another 0.5 before the
    // page has loaded gives shown_ms 750.
    none.rig.clock.advance(0.25);
    ASSERT_TRUE(SessionRig::delivered(*none.session));
    none.rig.clock.advance(0.5);
    const int scriptsBefore = int(none.rig.web->scripts.size());
    const QString text = none.run(goodAnswers);
    EXPECT_EQ(text.toStdString(), u"book_source built\nmade_ms 250\nshown_ms 750\nsentences 4\nskipped_runs none\nfootnote_runs none\n"
                    "footnotes none\ntable_runs none\ntables none\nnotice none\npreparing_recognition never\n"
                    "pictures_shown 2 of 2\nline_height 27px\nfont_size 18px\ndim 0.55\npage_bg rgb(1, 2, 3)\n"
                    "live_page_bg rgb(16, 32, 42)\n"_qs.toStdString());
    // The view was applied before the style script and again once the report was written.
    EXPECT_EQ(none.rig.web->scripts.size(), scriptsBefore + 2);
    // The colour #10202A is rgb(16, 32, 42) in decimal, the value that the fifth answer in
    // goodAnswers reports back.
    EXPECT_TRUE(none.rig.web->asked[4].contains(u"--page: #10202A"_qs)); // the test palette
    // One line for each of the four chunks, the last one ending in a line break too.
    EXPECT_EQ(readAll(none.path + u".pages"_qs).count(u'\n'), 4);
}

TEST(BookReport, FootnotesReadAloudAreNoSkippedRunAndFailingScriptsLeaveTheirLinesOut)
{
    ComposedBook book = bookOf(14, 2);
    book.footnotes = {{3, 5}, {9, 12}};
    book.tables = {{0, 2}};
    book.chunks[6].text = u"A chunk over\ntwo lines."_qs;
    ReportRun run({.pages = 2, .chunks = 14}, [&](SessionRig &rig) {
        rig.book = book;
        // With footnotes read aloud, footnote_runs says none although footnotes still lists both
        // ranges. Tables are skipped, so their range stands in both of their lines.
        rig.prefs.setReadsFootnotes(true);
        rig.prefs.setSkipsTables(true);
    });
    // An answer that is no text drops its line: the second, the number 7 and the last leave
    // nothing behind. The picture line is the exception and says unknown. A failed script doesn't
    // stop the ones after it.
    const QString text = run.run({QVariant(), QVariant(), 7, u"page_bg x"_qs, QVariant()});
    EXPECT_TRUE(text.contains(u"\nfootnote_runs none\nfootnotes 3..<5 9..<12\ntable_runs 0..<2\ntables 0..<2\n"_qs)) << text.toStdString();
    EXPECT_TRUE(text.endsWith(u"pictures_shown unknown\npage_bg x\n"_qs)) << text.toStdString();
    const QStringList pages = readAll(run.path + u".pages"_qs).split(u'\n');
    // Fourteen lines and the empty piece after the last line break. The line break inside chunk 6
    // has become a space, otherwise there would be one more.
    ASSERT_EQ(pages.size(), 15);
    EXPECT_EQ(pages[6], u"0\tA chunk over two lines."_qs);
    EXPECT_EQ(pages[14], QString());
}

TEST(BookReport, APreviewAddsItsLinesAndPagesOfAnotherLengthWriteNoPagesFile)
{
    ComposedBook book = bookOf(90, 10);
    // Leaves one page entry fewer than there are chunks. The two lists no longer match up, so the
    // pages file is left out while the report itself is still written.
    book.pages.removeLast();
    ReportRun run({.pages = 10, .chunks = 90, .previewAfterPage = 3, .previewChunks = 60, .holdAfterPreview = true},
                  [&](SessionRig &rig) { rig.book = book; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.rig.web->loads.size() == 1; }));
    run.rig.clock.advance(0.5);
    run.rig.web->finish(0);
    run.rig.release = true;
    ASSERT_TRUE(SessionRig::delivered(*run.session));
    ASSERT_EQ(run.rig.web->answers.size(), 1);
    // Taken out of the list, not just answered, so that run() finds the report's five scripts from
    // index 0. The answer also starts the final load, which run() then finishes.
    run.rig.web->answers.takeFirst()(QVariant()); // tavix.top()
    const QString text = run.run(goodAnswers);
    EXPECT_TRUE(text.contains(u"sentences 90\npreview_ms 500\npreview_sentences 60\nskipped_runs"_qs)) << text.toStdString();
    EXPECT_FALSE(QFile::exists(run.path + u".pages"_qs));
}
