/*
 * Checks how spoken words are found in a text, how an engine's word reports are matched to them,
 * and how the real espeak engine and audio device behave. The WordAlignment tests are pure
 * computation on fixed input. The Espeak tests render with the shared engine and so need it to be
 * available. The last one sends an utterance through SystemSpeechOutput and QtAudioSink inside an
 * event loop and accepts either speech or a reported failure, so it can run on machines without
 * sound.
 */
#include <Audio/QtAudioSink.h>
#include <Output/SystemSpeechOutput.h>
#include <Speech/Espeak.h>
#include <Speech/WordAlignment.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QTimer>

#include "Printers.h"
#include <gtest/gtest.h>

namespace {
// Turns word ranges back into text for comparison. Ranges count UTF-16 units, the same units as
// QString::mid.
QStringList texts(const QString &text, const std::vector<SpeechWord> &words)
{
    QStringList out;
    for (const SpeechWord &w : words)
        out << text.mid(w.range.start, w.range.length);
    return out;
}
} // namespace

TEST(WordAlignment, WordsAreRunsBetweenBlanksWithoutOuterPunctuation)
{
    const QString text = u"\u201cCaf\u00e9 d\u00e9j\u00e0 vu\u201d \U0001F600 \u2014 isn't it? (3.50)"_qs;
    QStringList words;
    for (const Text::Range &r : spokenWords(text))
        words << text.mid(r.start, r.length);
    // The lone dash has nothing left after trimming and gives no word, while the emoji counts as
    // one. Quotes, brackets and the question mark go, but the apostrophe in "isn't" and the point
    // in "3.50" stay because they are inside a word.
    EXPECT_EQ(words, (QStringList{u"Caf\u00e9"_qs, u"d\u00e9j\u00e0"_qs, u"vu"_qs, u"\U0001F600"_qs, u"isn't"_qs,
                                  u"it"_qs, u"3.50"_qs}));
}

TEST(WordAlignment, ReportsAreMappedOntoEveryWordInOrder)
{
    const QString text = u"one two three four five"_qs;   // words start at code points 0, 4, 8, 14, 19
    struct Case {
        std::vector<EngineWord> reports;
        std::vector<qint64> frames;   // of the five words
    };
    // Words without a usable report are spaced evenly between their neighbours. In the third case
    // offset 5 is "two" again and 3 is a blank, so "three" and "four" share the gap from 90 to
    // 400: 193 and 296, rounded down. With no reports, five words cut 500 frames into six parts,
    // the first at 83. In the last case only "five" at 50 counts, and the four words before it
    // divide 0 to 50.
    const Case cases[] = {
        {{{0, 0}, {4, 100}, {8, 200}, {14, 300}, {19, 400}}, {0, 100, 200, 300, 400}},
        {{{0, 0}, {6, 100}, {9, 200}, {14, 300}, {19, 400}}, {0, 100, 200, 300, 400}},    // inside words
        {{{0, 0}, {4, 90}, {5, 100}, {3, 150}, {19, 400}}, {0, 90, 193, 296, 400}},       // repeats and blanks dropped
        {{{0, 0}, {14, 300}, {8, 350}}, {0, 100, 200, 300, 400}},                          // skipped, then late
        {{}, {83, 166, 250, 333, 416}},                                                    // spread over the audio
        {{{19, 50}, {0, 60}}, {10, 20, 30, 40, 50}},
    };
    for (const Case &c : cases) {
        // 500 is the length of the audio in frames. It closes the gap after the last report, so in
        // the fourth case "five" lands at 400, halfway between 300 and 500.
        const std::vector<SpeechWord> words = alignWords(text, c.reports, 500);
        ASSERT_EQ(words.size(), 5u);
        std::vector<qint64> frames;
        for (const SpeechWord &w : words)
            frames.push_back(w.frame);
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(texts(text, words), (QStringList{u"one"_qs, u"two"_qs, u"three"_qs, u"four"_qs, u"five"_qs}));
    }
}

TEST(Espeak, WordEventsCoverExactlyTheWordsOfRealText)
{
    Espeak &espeak = Espeak::shared();
    ASSERT_TRUE(espeak.isAvailable());
    const QString text = u"Caf\u00e9 d\u00e9j\u00e0 vu \U0001F600 is na\u00efve, isn't it?"_qs;
    const SpeechAudio audio = espeak.renderNow({text, {}, SpeechRate::standard});
    EXPECT_EQ(audio.sampleRate, 22050);
    // Asks for more than half a second of audio at 22050 samples per second.
    ASSERT_GT(audio.samples.size(), 22050u / 2);
    // Counts samples well away from zero, so a buffer of the right length that holds only silence
    // fails.
    const auto loud = std::count_if(audio.samples.begin(), audio.samples.end(), [](qint16 s) { return std::abs(s) > 1000; });
    EXPECT_GT(loud, 1000);
    EXPECT_EQ(texts(text, audio.words), (QStringList{u"Caf\u00e9"_qs, u"d\u00e9j\u00e0"_qs, u"vu"_qs, u"\U0001F600"_qs,
                                                     u"is"_qs, u"na\u00efve"_qs, u"isn't"_qs, u"it"_qs}));
    std::vector<Text::Range> ranges;
    for (const SpeechWord &w : audio.words)
        ranges.push_back(w.range);
    // The emoji takes two UTF-16 units, {13, 2}, which puts "is" at 16. Counting code points would
    // move every later range back by one.
    EXPECT_EQ(ranges, (std::vector<Text::Range>{{0, 4}, {5, 4}, {10, 2}, {13, 2}, {16, 2}, {19, 5}, {26, 5}, {32, 2}}));
    // Frames must rise strictly: two words on the same frame would fail.
    for (size_t i = 1; i < audio.words.size(); ++i)
        EXPECT_GT(audio.words[i].frame, audio.words[i - 1].frame);
    EXPECT_LT(audio.words.back().frame, qint64(audio.samples.size()));
}

TEST(Espeak, RateVoicesAndCancelling)
{
    Espeak &espeak = Espeak::shared();
    const QString text = u"The quick brown fox jumps over the lazy dog."_qs;
    // The sample rate is the same for both renders, so the number of samples stands for the
    // duration.
    const size_t standard = espeak.renderNow({text, {}, SpeechRate::standard}).samples.size();
    const size_t fast = espeak.renderNow({text, {}, SpeechRate::maximum}).samples.size();
    EXPECT_LT(fast, standard * 3 / 4);

    const QList<SpeechVoice> voices = espeak.voices();
    ASSERT_FALSE(voices.isEmpty());
    const auto german = std::find_if(voices.begin(), voices.end(), [](const SpeechVoice &v) { return v.language == u"de"; });
    // Must stop the test when no voice speaks German, because the iterator is dereferenced below.
    ASSERT_NE(german, voices.end());
    EXPECT_EQ(espeak.voice(german->identifier), *german);
    EXPECT_EQ(espeak.voice(u"no/such-voice"_qs), std::nullopt);
    const SpeechAudio inGerman = espeak.renderNow({u"Guten Tag, wie geht es?"_qs, german->identifier, SpeechRate::standard});
    const SpeechAudio unknown = espeak.renderNow({u"Guten Tag, wie geht es?"_qs, u"no/such-voice"_qs, SpeechRate::standard});
    EXPECT_FALSE(inGerman.samples.empty());
    EXPECT_FALSE(unknown.samples.empty());           // the default voice speaks
    // Different lengths for the same sentence show that the chosen voice was used and not the
    // default one.
    EXPECT_NE(inGerman.samples.size(), unknown.samples.size());

    std::stop_source stop;
    // The stop is requested before the render begins, so the result must hold no samples at all.
    stop.request_stop();
    EXPECT_TRUE(espeak.renderNow({text, {}, SpeechRate::standard}, stop.get_token()).samples.empty());
    EXPECT_TRUE(espeak.renderNow({u""_qs, {}, SpeechRate::standard}).words.empty());
}

TEST(Espeak, TheDefaultAudioOutputSpeaksOrReportsThatItCannot)
{
    // QCoreApplication keeps references to argc and argv, so these must outlive app. The name is a
    // writable array because argv takes char pointers that are not const.
    int argc = 1;
    char name[] = "ReadAloudKitTests";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    SystemSpeechOutput output(Espeak::shared(), std::make_shared<QtAudioSink>());
    QList<SpeechEvent> events;
    QList<SpeechFailure> failures;
    QEventLoop loop;
    output.setOnEvent([&](const SpeechEvent &e) {
        events << e;
        if (e.kind == SpeechEvent::Kind::finished)
            loop.quit();
    });
    output.onFailure = [&](SpeechFailure f) {
        failures << f;
        loop.quit();
    };
    QTimer guard;
    guard.setSingleShot(true);
    // quit ends the loop with 0 and this timeout with 1, so the assertion on exec tells an answer
    // from 30 seconds of silence.
    QObject::connect(&guard, &QTimer::timeout, &loop, [&] { loop.exit(1); });
    guard.start(30000);
    output.enqueue({{0, u"Hello."_qs, 0.2, {ReadAloudEngine::system, std::nullopt, SpeechRate::standard, std::nullopt}, false}});
    ASSERT_EQ(loop.exec(), 0) << "neither spoken nor reported";
    if (QMediaDevices::defaultAudioOutput().isNull()) {
        EXPECT_EQ(failures, QList<SpeechFailure>{SpeechFailure::audioUnavailable});
        EXPECT_TRUE(events.isEmpty());
        // After a failed start there is nothing to flush, but the completion must still run,
        // exactly once and before flush returns, or a caller waiting for it would hang.
        int flushed = 0;
        output.flush([&] { ++flushed; });
        EXPECT_EQ(flushed, 1);
    } else {
        EXPECT_EQ(events.first(), SpeechEvent::started(0));
    }
}
