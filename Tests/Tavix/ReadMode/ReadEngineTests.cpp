// The read engine over sessions of scripted books, a recording voice and the virtual clock; the
// sentence highlight and the page's play and key messages.

#include "SessionFakes.h"

#include "../../ReadAloudKit/Fakes.h"

#include <Output/SystemSpeechOutput.h>
#include <TavixCore/ReadPrefs.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The two adjacent literals join at compile time, so LW_FIXTURES must itself be a string literal
// naming the fixture directory.
const QString article = QStringLiteral(LW_FIXTURES "/article.pdf");
using State = ReadEngine::State;

// A session of `chunks` sentences whose final page has loaded.
std::unique_ptr<BookSession> shown(SessionRig &rig, int chunks = 20, int pages = 5)
{
    auto session = rig.open(article, {.pages = pages, .chunks = chunks});
    // A failed delivery comes back as null because the fatal gtest assertions only work in
    // functions returning void. Each caller therefore asserts on the pointer before using it.
    if (!SessionRig::delivered(*session))
        return nullptr;
    // rig.web is the web of the session opened last, so a test with two sessions must keep the
    // first pointer before it opens the second.
    rig.web->finish(0);
    return session;
}

// A file that cannot be opened reads as an empty list, the same as an empty file. Empty parts are
// dropped, so the newline ending the last entry adds no blank entry and last() is the last thing
// written.
QStringList lines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// Plays the part of the voice reporting that it began sentence n. It needs a rig whose system
// voice is the recording one, since voice is null otherwise.
void started(EngineRig &reading, int n) { reading.voice->send(SpeechEvent::started(n)); }

// Sets an environment variable for the length of a scope. The destructor unsets it and does not
// bring back an earlier value. Only the pointer to the name is kept, so the name must outlive the
// object, as a string literal does. The tests declare it before the rig, so it is in place when
// the engine is built and goes away after the engine.
struct EnvironmentValue {
    EnvironmentValue(const char *name, const QByteArray &value) : name(name) { qputenv(name, value); }
    ~EnvironmentValue() { qunsetenv(name); }
    const char *name;
};

} // namespace

TEST(ReadEngine, AutoplayStartsAtTheStartAtMostTheLastAndSnapsThatSentence)
{
    struct Case {
        int start;
        int first;
        bool picture;
    };
    // With 120 sentences the last index is 119, so a start of 500 becomes 119 and -5 becomes 0. In
    // both of these moved cases no picture is expected, while 0 and 7 are used as given and each
    // leave one.
    for (const Case &c : {Case{500, 119, false}, Case{0, 0, true}, Case{-5, 0, false}, Case{7, 7, true}}) {
        SessionRig rig;
        ReadEngine &engine = rig.reading.engine;
        const QString trace = rig.dir.filePath(u"t.txt"_qs);
        engine.trace = trace;
        engine.autoplay = true;
        engine.start = c.start;
        auto session = rig.open(article, {.pages = 10, .chunks = 120});
        ASSERT_TRUE(SessionRig::delivered(*session));
        // The web has a picture in every case, so a missing PNG below means that none was asked
        // for, not that there was nothing to save.
        rig.web->picture = QImage(8, 8, QImage::Format_RGB32);
        rig.web->picture.fill(Qt::yellow);
        // This quarter second passes before the page has loaded and must stay out of the latency.
        // If it were counted, the trace would say 263 ms instead of 13.
        rig.clock.advance(0.25);
        rig.web->finish(0);
        // Autoplay is used up by the load that triggers it.
        EXPECT_FALSE(engine.autoplay);
        EXPECT_EQ(engine.owner(), session.get());
        EXPECT_EQ(engine.state(), State::playing);
        ASSERT_FALSE(rig.reading.voice->enqueued.isEmpty()) << c.start;
        EXPECT_EQ(rig.reading.voice->enqueued.first().index, c.first) << c.start;

        rig.clock.advance(0.0125);
        // Sentence 3 is the picture's when reading starts at 0.
        for (int n = c.first; n <= std::min(c.first + 3, 119); ++n)
            started(rig.reading, n);
        // A snapshot is saved 0.7 s after it is asked for, so the file can only be looked for
        // after this step.
        rig.clock.advance(0.7);
        EXPECT_EQ(QFile::exists(trace + u".png"_qs), c.picture) << c.start;
        EXPECT_EQ(rig.web->snapshots, c.picture ? 1 : 0) << c.start;
        const QStringList voice = lines(trace + u".voice"_qs);
        // The lines are indexed below, so the test has to stop here if there are fewer than three.
        ASSERT_GE(voice.size(), 3) << c.start;
        EXPECT_EQ(voice[0], u"autoplay engine: system"_qs);
        EXPECT_EQ(voice[1], u"sentence %1 engine: system"_qs.arg(c.first));
        EXPECT_EQ(voice[2], u"play->first ms 13"_qs); // 12.5 ms rounds away from zero
        // Up to four sentences have started by now, yet the latency is written for the first one
        // only.
        EXPECT_EQ(voice.count(u"play->first ms 13"_qs), 1);
        EXPECT_EQ(lines(trace).first(), QString::number(c.first));
    }
}

// The skip count is set and autoplay runs, but trace is left empty. The variable alone must
// neither skip sentences nor leave a timer behind.
TEST(ReadEngine, NoTraceNoFilesAndNoTimedSkips)
{
    EnvironmentValue skips("TAVIX_SKIP_BENCH", "3");
    SessionRig rig;
    ReadEngine &engine = rig.reading.engine;
    engine.autoplay = true;
    auto session = shown(rig);
    ASSERT_TRUE(session);
    started(rig.reading, 0);
    // Clearing the log after the first sentence has started means that anything found in it later
    // came from a skip.
    rig.reading.voice->log.clear();
    // Two seconds is well past the half second after which a timed skip would come.
    rig.clock.advance(2);
    EXPECT_TRUE(rig.reading.voice->log.isEmpty());
    EXPECT_EQ(rig.clock.pendingTimers(), 0);
    EXPECT_TRUE(QDir(rig.dir.path()).entryList({u"*.voice"_qs}).isEmpty());
}

TEST(ReadEngine, TimedSkipsHalfASecondIntoASentenceWriteTheirLatency)
{
    struct Case {
        QByteArray value;
        int skips;
    };
    // The value is read as a signed whole number: "+1" counts as 1, while a word or a negative
    // number gives no skips at all.
    for (const Case &c : {Case{"2", 2}, Case{"+1", 1}, Case{"two", 0}, Case{"-1", 0}}) {
        EnvironmentValue skips("TAVIX_SKIP_BENCH", c.value);
        SessionRig rig;
        ReadEngine &engine = rig.reading.engine;
        const QString trace = rig.dir.filePath(u"t.txt"_qs);
        engine.trace = trace;
        engine.autoplay = true;
        auto session = shown(rig);
        ASSERT_TRUE(session);
        started(rig.reading, 0);
        // Four rounds are more than the largest count, 2, so the later rounds show that skipping
        // stops by itself. In those rounds the same sentence is reported as started again, and
        // that must not write a skip line.
        for (int round = 0; round < 4; ++round) {
            rig.clock.advance(0.5);
            // The skip happened at the end of the half second. The voice answers 62.5 ms later,
            // which is written as 63.
            rig.clock.advance(0.0625);
            // current() is read after the skip, so it already names the sentence skipped to: in
            // the first round that is 1, giving "skip 0->1 ms 63".
            started(rig.reading, engine.controller().current());
        }
        QStringList skipLines;
        // The voice trace also holds the autoplay and sentence lines, so only the skip lines are
        // compared.
        for (const QString &line : lines(trace + u".voice"_qs))
            if (line.startsWith(u"skip "_qs))
                skipLines << line;
        QStringList expected;
        for (int k = 0; k < c.skips; ++k)
            expected << u"skip %1->%2 ms 63"_qs.arg(k).arg(k + 1);
        EXPECT_EQ(skipLines, expected) << c.value.constData();
    }
}

TEST(ReadEngine, ReadingToTheEndWritesEndToBothTraces)
{
    SessionRig rig;
    ReadEngine &engine = rig.reading.engine;
    const QString trace = rig.dir.filePath(u"t.txt"_qs);
    engine.trace = trace;
    auto session = shown(rig, 3, 1);
    ASSERT_TRUE(session);
    engine.toggle(*session);
    // The voice reports each sentence started and then finished. Finishing sentence 2, the last of
    // three, is what ends the reading.
    for (int n = 0; n < 3; ++n) {
        started(rig.reading, n);
        rig.reading.voice->send(SpeechEvent::finished(n));
    }
    EXPECT_EQ(engine.state(), State::idle);
    EXPECT_EQ(lines(trace), (QStringList{u"0"_qs, u"1"_qs, u"2"_qs, u"end"_qs}));
    EXPECT_EQ(lines(trace + u".voice"_qs).last(), u"sentence end engine: system"_qs);
    // The end clears the marked sentence but leaves the page where the reader was.
    EXPECT_EQ(session->pdfSentence(), std::nullopt);
    EXPECT_EQ(session->pdfPage(), 0);
}

TEST(ReadEngine, TakingHandsPlaybackOverAndClearsTheOldOwnersMarks)
{
    SessionRig rig;
    rig.keeps = false; // the second book is not the first one again from the cache
    ReadEngine &engine = rig.reading.engine;
    auto first = shown(rig, 20, 5);
    ASSERT_TRUE(first);
    // Opening the second book replaces rig.web, and the first page's scripts are still checked
    // after that.
    FakeWeb *firstWeb = rig.web;
    auto second = shown(rig, 10, 2);
    ASSERT_TRUE(second);
    FakeOutput &voice = *rig.reading.voice;

    // A session without a plan, or before one, takes nothing.
    engine.toggle(*first);
    EXPECT_EQ(engine.owner(), first.get());
    started(rig.reading, 6);
    EXPECT_EQ(firstWeb->scripts.last(), u"tavix.highlight(6)"_qs);
    // Twenty sentences over five pages make four to a page, so sentence 6 is on page 1, counted
    // from 0.
    EXPECT_EQ(first->pdfSentence(), (PageSentence{6, 1, u"Sentence number 6 of the book."_qs}));
    EXPECT_TRUE(engine.isPlaying(first.get()));
    EXPECT_FALSE(engine.isPlaying(second.get()));

    voice.log.clear();
    // Taking the session that already owns playback changes nothing: the voice receives no call
    // and sentence 6 goes on.
    engine.take(*first);
    EXPECT_TRUE(voice.log.isEmpty()) << voice.log.join(u' ').toStdString();
    EXPECT_EQ(engine.state(), State::playing);
    EXPECT_EQ(engine.controller().current(), 6);

    // Taking another session stops the reading without starting the new one. The old owner loses
    // its highlight and marked sentence but keeps its page, and the controller now holds the
    // second book's plan of 10 sentences.
    engine.take(*second);
    EXPECT_EQ(engine.owner(), second.get());
    EXPECT_EQ(engine.state(), State::idle);
    EXPECT_EQ(firstWeb->scripts.last(), u"tavix.highlight(null)"_qs);
    EXPECT_EQ(first->pdfSentence(), std::nullopt);
    EXPECT_EQ(first->pdfPage(), 1);
    EXPECT_EQ(engine.controller().plan().count(), 10);
    EXPECT_FALSE(engine.isReading(first.get()));

    // The owner's window closes: reading stops and nobody owns playback.
    engine.toggle(*second);
    EXPECT_TRUE(engine.isReading(second.get()));
    // Closing a session that does not own playback leaves the owner alone. Only the owner's own
    // close, next, gives playback up.
    first->close();
    EXPECT_EQ(engine.owner(), second.get());
    second->close();
    EXPECT_EQ(engine.owner(), nullptr);
    EXPECT_EQ(engine.state(), State::idle);
}

TEST(BookSession, ShowMarksTheSentenceAndPublishesItOnlyWhenReady)
{
    struct Case {
        const char *name;
        bool ready;
        std::optional<int> n;
        QString position;
        std::optional<int> page;
        std::optional<PageSentence> sentence;
    };
    const QString printed = u"| 4 | 5 |"_qs;
    const QList<Case> cases = {
        {"a sentence", true, 5, u"Sentence 6 of 12"_qs, 1, PageSentence{5, 1, u"Sentence number 5 of the book."_qs}},
        {"printed form", true, 9, u"Sentence 10 of 12"_qs, 2, PageSentence{9, 2, printed}},
        {"beyond the last", true, 40, u"Sentence 12 of 12"_qs, 0, std::nullopt},
        {"negative", true, -1, u"Sentence 1 of 12"_qs, 0, std::nullopt},
        {"not ready", false, 2, u"Sentence 3 of 12"_qs, std::nullopt, std::nullopt},
        {"none", true, std::nullopt, u"12 sentences"_qs, 0, std::nullopt},
    };
    for (const Case &c : cases) {
        SessionRig rig;
        // The book has to be set before the session opens. Sentence 9 gets a printed form, and
        // that is the text published for it in place of the spoken one.
        rig.book = bookOf(12, 3);
        rig.book->printed.insert(9, printed);
        auto session = rig.open(article, {.pages = 3, .chunks = 12});
        ASSERT_TRUE(SessionRig::delivered(*session));
        if (c.ready) {
            rig.web->finish(0);
            // Following sentence 0 puts the session on page 0. This is why the ready cases that
            // publish no sentence expect page 0, while the case that is not ready expects no page.
            session->follow(0);
        }
        session->show(c.n);
        // The page script gets the index as given, while the position is clamped to the book. For
        // 40 the script is tavix.highlight(40) and the position reads "Sentence 12 of 12". The
        // script is sent even when the session is not ready.
        EXPECT_EQ(rig.web->scripts.last(),
                  u"tavix.highlight("_qs + (c.n ? QString::number(*c.n) : u"null"_qs) + u')')
            << c.name;
        EXPECT_EQ(session->position(), c.position) << c.name;
        EXPECT_EQ(session->pdfPage(), c.page) << c.name;
        EXPECT_EQ(session->pdfSentence(), c.sentence) << c.name;
    }
}

TEST(BookSession, ShowWithNoneClearsTheSentenceAndKeepsThePage)
{
    SessionRig rig;
    auto session = shown(rig, 12, 3);
    ASSERT_TRUE(session);
    session->show(8);
    ASSERT_TRUE(session->pdfSentence());
    // Clearing after sentence 8 keeps page 2 and the position "Sentence 9 of 12". The plain count
    // "12 sentences" belongs to a session that has not shown a sentence yet.
    session->show(std::nullopt);
    EXPECT_EQ(session->pdfSentence(), std::nullopt);
    EXPECT_EQ(session->pdfPage(), 2);
    EXPECT_EQ(session->position(), u"Sentence 9 of 12"_qs);
}

TEST(BookSession, SnapshotSavesTheVisiblePageLaterAndNothingWithoutAPicture)
{
    SessionRig rig;
    auto session = shown(rig);
    ASSERT_TRUE(session);
    const QString none = rig.dir.filePath(u"none.png"_qs);
    session->snapshot(none);
    // The full delay has to pass, or the missing file would only prove that the snapshot was not
    // due yet.
    rig.clock.advance(0.7);
    EXPECT_FALSE(QFile::exists(none));

    rig.web->picture = QImage(4, 3, QImage::Format_RGB32);
    rig.web->picture.fill(Qt::red);
    const QString to = rig.dir.filePath(u"page.png"_qs);
    session->snapshot(to);
    // Stopping at 0.69 s and then adding 0.01 s pins the delay to 0.7 s from both sides.
    rig.clock.advance(0.69);
    EXPECT_FALSE(QFile::exists(to));
    rig.clock.advance(0.01);
    // Naming the format makes the load fail unless the file really is a PNG, and a failed load
    // gives a null image whose size does not match.
    const QImage saved(to, "PNG");
    EXPECT_EQ(saved.size(), QSize(4, 3));
    EXPECT_EQ(saved.pixelColor(1, 1), QColor(Qt::red));
}

TEST(BookSession, BridgePlaysAndKeysOnlyWithAPlan)
{
    struct Case {
        const char *name;
        QJsonValue message;
        bool plan;
        std::optional<int> playsFrom; // the first sentence given to the voice
        State state;
        std::optional<int> page;
        bool owns;
    };
    // A play message counts only when its value is a whole number, so "3" and 3.5 are ignored. Of
    // the keys, toggle starts reading at 0, while next takes ownership without starting the voice.
    // In "play then place" reading begins at sentence 3 but the page comes from 15: with five
    // sentences to a page, that is page 3.
    const QList<Case> cases = {
        {"play before a plan", QJsonObject{{u"play"_qs, 3}}, false, std::nullopt, State::idle, std::nullopt, false},
        {"toggle before a plan", QJsonObject{{u"key"_qs, u"toggle"_qs}}, false, std::nullopt, State::idle,
         std::nullopt, false},
        {"play then place", QJsonObject{{u"play"_qs, 3}, {u"place"_qs, 15}}, true, 3, State::playing, 3, true},
        {"play as a string", QJsonObject{{u"play"_qs, u"3"_qs}}, true, std::nullopt, State::idle, std::nullopt, false},
        {"play as a fraction", QJsonObject{{u"play"_qs, 3.5}}, true, std::nullopt, State::idle, std::nullopt, false},
        {"toggle", QJsonObject{{u"key"_qs, u"toggle"_qs}}, true, 0, State::playing, std::nullopt, true},
        {"next", QJsonObject{{u"key"_qs, u"next"_qs}}, true, std::nullopt, State::idle, std::nullopt, true},
        {"another key", QJsonObject{{u"key"_qs, u"stop"_qs}}, true, std::nullopt, State::idle, std::nullopt, false},
        {"a key that is a number", QJsonObject{{u"key"_qs, 1}}, true, std::nullopt, State::idle, std::nullopt, false},
        {"an array", QJsonArray{3}, true, std::nullopt, State::idle, std::nullopt, false},
    };
    for (const Case &c : cases) {
        SessionRig rig;
        auto session = rig.open(article, {.pages = 4, .chunks = 20});
        // Without this wait the message arrives before the session has a plan, which is the
        // situation of the first two cases.
        if (c.plan) {
            ASSERT_TRUE(SessionRig::delivered(*session));
            rig.web->finish(0);
        }
        session->receive(c.message);
        const ReadEngine &engine = rig.reading.engine;
        EXPECT_EQ(engine.state(), c.state) << c.name;
        EXPECT_EQ(engine.owner() == session.get(), c.owns) << c.name;
        // The voice may be handed several sentences ahead, so only the first index tells where
        // reading began.
        const QList<int> given = rig.reading.voice->enqueuedIndices();
        EXPECT_EQ(given.isEmpty() ? std::nullopt : std::optional(given.first()), c.playsFrom) << c.name;
        EXPECT_EQ(session->pdfPage(), c.page) << c.name;
    }
}

TEST(BookSession, FootnotesTurnedOnWhileOwningPlaybackChangeTheSkippedRunsOnce)
{
    SessionRig rig;
    rig.book = bookOf(20, 4);
    rig.book->footnotes = {{5, 8}};
    auto session = shown(rig);
    ASSERT_TRUE(session);
    ReadEngine &engine = rig.reading.engine;
    engine.toggle(*session);
    // Footnotes are skipped until the preference is turned on, so the book's footnote run reaches
    // the controller with the plan.
    EXPECT_EQ(engine.controller().skipped(), (QList<IndexRange>{{5, 8}}));
    rig.reading.voice->log.clear();

    rig.prefs.setReadsFootnotes(true);
    // The session acts on a changed preference in a later turn of the event loop, so the events
    // must run before anything is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(session->skipped, QList<IndexRange>());
    EXPECT_EQ(engine.controller().skipped(), QList<IndexRange>());
    // One stop shows that the new runs were applied once, and the playing state after it shows
    // that reading resumed.
    EXPECT_EQ(rig.reading.voice->log.count(u"stop"_qs), 1) << rig.reading.voice->log.join(u' ').toStdString();
    EXPECT_EQ(engine.state(), State::playing);

    // A session that does not own playback keeps to itself.
    auto other = shown(rig);
    ASSERT_TRUE(other);
    rig.reading.voice->log.clear();
    rig.prefs.setReadsFootnotes(false);
    QCoreApplication::processEvents();
    // The second session updates its own runs, though playback still belongs to the first.
    EXPECT_EQ(other->skipped, (QList<IndexRange>{{5, 8}}));
    EXPECT_EQ(engine.controller().skipped(), (QList<IndexRange>{{5, 8}}));
}

TEST(ReadEngine, CitationsTurnedOffWhileOwningPlaybackRetextThePlan)
{
    SessionRig rig;
    rig.book = bookOf(4, 1);
    rig.book->chunks[1].text = u"Tides follow the moon (Smith, 2001)."_qs;
    rig.prefs.setSkipsCitations(true);
    auto session = shown(rig, 4, 1);
    ASSERT_TRUE(session);
    ReadEngine &engine = rig.reading.engine;
    // Taking loads the plan without playing it, so the sentence texts can be compared with no
    // voice involved.
    engine.take(*session);
    // The citation goes together with the space before it, while the full stop stays.
    EXPECT_EQ(engine.controller().plan().chunks()[1].text, u"Tides follow the moon."_qs);
    rig.prefs.setSkipsCitations(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(engine.controller().plan().chunks()[1].text, u"Tides follow the moon (Smith, 2001)."_qs);
}

TEST(ReadEngine, SpeedIsStoredAndRestartsThePlayingSentence)
{
    SessionRig rig;
    auto session = shown(rig);
    ASSERT_TRUE(session);
    ReadEngine &engine = rig.reading.engine;
    EXPECT_EQ(engine.speed(), 1.0);
    // The rate is kept from before the change, because the test only asks that a higher speed
    // gives a higher rate, not which one.
    const float standard = engine.settings().rate;
    engine.toggle(*session);
    started(rig.reading, 4);
    // With the log emptied here, its first two entries are the reaction to the new speed: the
    // queued speech is flushed, then sentence 4 is handed over again from its beginning.
    rig.reading.voice->log.clear();
    engine.setSpeed(1.5);
    EXPECT_EQ(rig.defaults.number(ReadAloudSpeed::key), 1.5);
    EXPECT_GT(engine.settings().rate, standard);
    EXPECT_EQ(engine.controller().settings(), engine.settings());
    ASSERT_GE(rig.reading.voice->log.size(), 2);
    EXPECT_EQ(rig.reading.voice->log[0], u"flush"_qs);
    EXPECT_TRUE(rig.reading.voice->log[1].startsWith(u"enqueue 4,"_qs)) << rig.reading.voice->log[1].toStdString();
}

TEST(ReadEngine, SettingsTakeVolumeAndVoiceFromTheDefaultsAndExportHasNoVolume)
{
    SessionRig rig;
    ReadEngine &engine = rig.reading.engine;
    EXPECT_EQ(engine.settings(), (ReadAloudSettings{ReadAloudEngine::system, std::nullopt, SpeechRate::standard,
                                                     std::nullopt}));
    rig.defaults.set(SystemSpeechOutput::volumeKey, 0.5);
    rig.defaults.set(ReadEngine::voiceKey, u"gmw/en-GB"_qs);
    EXPECT_EQ(engine.settings(), (ReadAloudSettings{ReadAloudEngine::system, u"gmw/en-GB"_qs, SpeechRate::standard,
                                                     0.5f}));
    // The stored 0.5 applies to listening only, and an exported file is made without it.
    EXPECT_EQ(engine.exportSettings().volume, std::nullopt);
    // A stored value that is not a number counts as no volume instead of being converted.
    rig.defaults.set(SystemSpeechOutput::volumeKey, u"loud"_qs);
    EXPECT_EQ(engine.settings().volume, std::nullopt);
}

TEST(ReadEngine, TheNeuralVoiceWhereOfferedItsStatusTraceFailureAndRemoval)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(u"d.json"_qs));
    VirtualClock clock;
    EngineRig rig(clock, defaults, true);
    ReadEngine &engine = rig.engine;
    const QString trace = dir.filePath(u"t.txt"_qs);
    engine.trace = trace;
    int changes = 0;
    QObject::connect(&engine, &ReadEngine::changed, [&] { ++changes; });

    rig.kokoro.setWantsKokoro(true);
    EXPECT_EQ(engine.controller().settings().engine, ReadAloudEngine::system); // a turn later
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 1);
    const ReadAloudSettings neural = engine.settings();
    EXPECT_EQ(neural.engine, ReadAloudEngine::kokoro);
    // The comparison uses speed 1.0 and no volume, since neither has been stored in these defaults
    // yet.
    EXPECT_EQ(neural, rig.kokoro.settings(1.0, std::nullopt));
    EXPECT_EQ(engine.controller().settings(), neural);
    defaults.set(SystemSpeechOutput::volumeKey, 0.25);
    // settings() picks up the new volume with no event turn in between. The export settings still
    // equal the earlier ones, which were taken without a volume.
    EXPECT_EQ(engine.settings().volume, 0.25f);
    EXPECT_EQ(engine.exportSettings(), neural);

    // The same status is written once.
    rig.kokoro.setVoice(u"af_heart"_qs);
    QCoreApplication::processEvents();
    // A new voice is a change of settings and is signalled, but the model's status is still the
    // same, so the trace gains no second line.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(lines(trace + u".voice"_qs), QStringList{u"status: notInstalled ready: false"_qs});

    // No neural output can be made: the front falls back and says so.
    engine.controller().load(ReadAloudPlan({SpeechChunk{u"One."_qs, {0, 4}}}));
    // The failure comes during play() itself, so the note and its trace line can be checked
    // without running events.
    engine.controller().play();
    ASSERT_TRUE(engine.voiceNote());
    EXPECT_TRUE(engine.voiceNote()->startsWith(u"Kokoro could not read aloud"_qs));
    EXPECT_EQ(lines(trace + u".voice"_qs).last(), u"failed: "_qs + *engine.voiceNote());

    // Removing the neural voice also withdraws the wish for it. The controller is checked only
    // after the events have run.
    engine.removeKokoro();
    QCoreApplication::processEvents();
    EXPECT_FALSE(rig.kokoro.wantsKokoro());
    EXPECT_EQ(engine.controller().settings().engine, ReadAloudEngine::system);
}

TEST(ReadEngine, WithoutAudioReadingStopsAndTheNoteSaysWhy)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(u"d.json"_qs));
    VirtualClock clock;
    FakeEngine synthesizer;
    auto sink = std::make_shared<FakeSink>();
    // The sink must refuse before playback begins. This rig uses the real system output over a
    // fake synthesizer, so its recording voice is null and the events have to come from the output
    // itself.
    sink->canStart = false;
    EngineRig rig(clock, defaults, false, std::make_shared<SystemSpeechOutput>(synthesizer, sink, clock));
    ReadEngine &engine = rig.engine;
    // Each chunk carries its start and length in the text: "One two." takes 0 to 7, a space
    // follows, and "Three." starts at 9 with 6 characters.
    engine.controller().load(ReadAloudPlan({SpeechChunk{u"One two."_qs, {0, 8}}, SpeechChunk{u"Three."_qs, {9, 6}}}));
    engine.controller().play();
    // Playback counts as playing at first, because the sink's refusal only shows once synthesized
    // speech arrives.
    EXPECT_EQ(engine.state(), State::playing);
    // The failure needs these three steps in order: the synthesizer delivers, the clock moves on,
    // and the events carry the result back to the engine.
    synthesizer.completeAll();
    clock.advance(0.1);
    QCoreApplication::processEvents();
    EXPECT_EQ(engine.state(), State::idle);
    EXPECT_EQ(engine.voiceNote(), u"The audio output could not start."_qs);
}
