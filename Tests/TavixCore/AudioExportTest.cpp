/*
 * Checks the export of prepared utterances to an M4A file, from the choice of chapters and titles
 * to the bytes on disk. Generated tones drive the failures and the file without chapters, and
 * eSpeak's speech drives the full export. Finished files are read by ffprobe, which must be
 * installed, and by the small MPEG-4 reader below, which descends through nested boxes and
 * rebuilds each track's samples from its tables. The reader hands out views into the file's bytes,
 * so those bytes must outlive what it returns.
 */
#include <TavixCore/AudioExport.h>

#include <Foundation/Text.h>
#include <Speech/Espeak.h>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

using AudioExport::Chapter;

// The index also picks the entry in ToneRenderer's seconds, so tests number their utterances from
// 0.
PreparedUtterance utterance(int index, QString text, double pause = 0.2)
{
    return {index, std::move(text), pause, {ReadAloudEngine::system, std::nullopt, 0.5f, std::nullopt}, false};
}

// Each utterance sounds for `seconds[i]` at 24 kHz (0 for none), in the format given.
class ToneRenderer : public SpeechRenderer {
public:
    std::vector<double> seconds;
    std::map<int, AudioFormat> formats;
    // No utterance has index -1, so by default nothing fails.
    int failAt = -1;
    std::vector<AudioBuffer> render(const PreparedUtterance &u) override
    {
        // Throws a plain QString, a type the export does not define, so a test can tell that a
        // renderer's error passes through unchanged.
        if (u.index == failAt)
            throw QStringLiteral("renderer broke");
        // at() throws if a test gives fewer durations than utterances.
        const double s = seconds.at(size_t(u.index));
        if (s <= 0)
            return {};
        AudioBuffer b;
        b.format = formats.contains(u.index) ? formats[u.index] : AudioFormat{24000, 1, true};
        // Whole frames times channels: 0.5 s at 24,000 Hz gives 12,000 samples in mono and 24,000
        // in stereo. The frame count is cut to a whole number first, so every frame has all its
        // channels.
        b.samples.resize(size_t(s * b.format.sampleRate) * size_t(b.format.channels));
        for (size_t i = 0; i < b.samples.size(); ++i)
            b.samples[i] = float(0.3 * std::sin(double(i) * 0.05));
        return {b};
    }
};

// Hidden files are listed too, so a leftover temporary file whose name starts with a dot is seen.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Gives an empty object when ffprobe cannot be started, takes over a minute or ends with an error;
// callers take that as a failure.
QJsonObject probe(const QString &file)
{
    QProcess ffprobe;
    ffprobe.start(u"ffprobe"_qs, {u"-v"_qs, u"error"_qs, u"-show_chapters"_qs, u"-show_streams"_qs, u"-of"_qs,
                                  u"json"_qs, file});
    if (!ffprobe.waitForFinished(60000) || ffprobe.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
}

// The boxes directly inside `bytes` of an MPEG-4 file, by type, each with the bytes inside it.
QMultiMap<QByteArray, QByteArrayView> boxes(QByteArrayView bytes)
{
    QMultiMap<QByteArray, QByteArrayView> out;
    qsizetype at = 0;
    while (bytes.size() - at >= 8) {
        // The size counts the header too, so 16 means 8 bytes of content. A size of 1 says that
        // the real size follows as 64 bits, and 0 says that the box runs to the end.
        qint64 size = qFromBigEndian<quint32>(bytes.data() + at);
        qsizetype header = 8;
        if (size == 1 && bytes.size() - at >= 16) {
            size = qint64(qFromBigEndian<quint64>(bytes.data() + at + 8));
            header = 16;
        } else if (size == 0) {
            size = bytes.size() - at;
        }
        // Ends the walk at a box that is cut short. A size below the header's must stop it too, as
        // a size of 0 from the 64-bit field would leave the position where it is for ever.
        if (size < header || size > bytes.size() - at)
            break;
        out.insert(bytes.sliced(at + 4, 4).toByteArray(), bytes.sliced(at + header, qsizetype(size) - header));
        at += qsizetype(size);
    }
    return out;
}

// The first box along a path such as "mdia/minf/stbl"; empty when there is none.
QByteArrayView inside(QByteArrayView bytes, const char *path)
{
    // A type that is not found gives an empty view, in which no box is found either, so the rest
    // of the path stays empty.
    for (const QByteArray &type : QByteArray(path).split('/'))
        bytes = boxes(bytes).value(type);
    return bytes;
}

// There is no bounds check: the caller makes sure that four bytes follow the position.
quint32 big32(QByteArrayView bytes, qsizetype at) { return qFromBigEndian<quint32>(bytes.data() + at); }

// A track as the file describes it, and its samples as stored.
struct Track {
    quint32 id = 0;
    quint32 flags = 0;
    QByteArray handler;
    QList<quint32> chapterTracks;
    // Units per second: at 1000, the times below are milliseconds.
    quint32 timescale = 0;
    QByteArray language;
    QByteArray extendedLanguage;
    QByteArray sampleEntry;      // the type of the first sample description, with its bytes
    // A view into the file's bytes, unlike the samples, which are copies.
    QByteArrayView entryBody;
    QList<std::pair<quint64, quint32>> times; // start and duration of every sample, in the timescale
    QList<QByteArray> samples;
};

Track track(QByteArrayView file, QByteArrayView trak)
{
    Track t;
    const QByteArrayView header = inside(trak, "tkhd");
    // The first byte is the box's version and the other three are its flags.
    t.flags = big32(header, 0) & 0xFFFFFF;
    // Version 1 stores the two dates before the id as 64 bits each, which moves the id from byte
    // 12 to 20. The media header below shifts in the same way.
    t.id = big32(header, header[0] == 1 ? 20 : 12);
    if (const QByteArrayView chap = inside(trak, "tref/chap"); !chap.isEmpty())
        for (qsizetype i = 0; i + 4 <= chap.size(); i += 4)
            t.chapterTracks.append(big32(chap, i));
    t.handler = inside(trak, "mdia/hdlr").sliced(8, 4).toByteArray();
    const QByteArrayView media = inside(trak, "mdia/mdhd");
    const bool wide = media[0] == 1;
    t.timescale = big32(media, wide ? 20 : 12);
    const quint16 packed = qFromBigEndian<quint16>(media.data() + (wide ? 32 : 20));
    // The language is three letters of five bits, each counted from 0x60. "eng" is 5, 14 and 7,
    // packed as 5 × 1024 + 14 × 32 + 7 = 5575.
    for (int shift : {10, 5, 0})
        t.language += char(((packed >> shift) & 0x1F) + 0x60);
    const QByteArrayView elng = inside(trak, "mdia/elng");
    // Four bytes of version and flags come first. Building the array from a plain pointer stops at
    // the terminating zero and so leaves it out.
    if (elng.size() > 4)
        t.extendedLanguage = QByteArray(elng.sliced(4).data());
    const QByteArrayView table = inside(trak, "mdia/minf/stbl");
    const QByteArrayView descriptions = inside(table, "stsd");
    t.sampleEntry = descriptions.sliced(12, 4).toByteArray();
    // The entry's size includes its own 8 bytes of size and type, which are taken off here.
    t.entryBody = descriptions.sliced(16, big32(descriptions, 8) - 8);

    const QByteArrayView stts = inside(table, "stts"), stsz = inside(table, "stsz");
    const QByteArrayView stsc = inside(table, "stsc"), stco = inside(table, "stco");
    quint64 time = 0;
    // Each entry stands for a run of samples of equal duration: a count of 3 with duration 1024
    // gives starts at 0, 1024 and 2048.
    for (quint32 e = 0; e < big32(stts, 4); ++e)
        for (quint32 n = 0; n < big32(stts, 8 + 8 * e); ++n) {
            t.times.append({time, big32(stts, 12 + 8 * e)});
            time += big32(stts, 12 + 8 * e);
        }
    const quint32 count = big32(stsz, 8);
    // A size other than zero at byte 4 holds for all samples; zero means that a table of single
    // sizes starts at byte 12.
    auto sizeOf = [&](quint32 i) { return big32(stsz, 4) ? big32(stsz, 4) : big32(stsz, 12 + 4 * i); };
    quint32 sample = 0;
    // Chunks are numbered from 1, as in the sample-to-chunk table, so the offset of chunk 1 is at
    // byte 4 + 4 × 1 = 8.
    for (quint32 chunk = 1; chunk <= big32(stco, 4) && sample < count; ++chunk) {
        quint32 perChunk = 0;
        // An entry holds from its first chunk until the next entry's, so the last one that fits
        // wins. With entries (1, 22) and (5, 3), chunks 1 to 4 hold 22 samples each and later ones
        // 3.
        for (quint32 e = 0; e < big32(stsc, 4); ++e)
            if (big32(stsc, 8 + 12 * e) <= chunk)
                perChunk = big32(stsc, 12 + 12 * e);
        // Offsets count from the start of the file, which is why the whole file is passed in
        // beside the track. Within a chunk the samples lie back to back.
        quint32 offset = big32(stco, 4 + 4 * chunk);
        for (quint32 k = 0; k < perChunk && sample < count; ++k, ++sample) {
            t.samples.append(file.sliced(offset, sizeOf(sample)).toByteArray());
            offset += sizeOf(sample);
        }
    }
    return t;
}

} // namespace

// A heading is keyed by utterance and takes that utterance's start in seconds. If the first
// chapter would begin later, an opening chapter is put in at 0; a heading at 0.4 s is near enough
// to be moved to 0 instead. Of two headings less than 0.5 s apart the earlier stays. Blank titles
// and indexes outside the list give no chapter, and without headings there is no opening chapter
// either.
TEST(AudioExport, ChaptersFromHeadings)
{
    struct Case {
        std::map<int, QString> headings;
        std::vector<double> starts;
        std::vector<Chapter> expected;
    };
    const Case cases[] = {
        {{{0, u"One"_qs}, {2, u"Two"_qs}}, {0, 1, 2}, {{u"One"_qs, 0}, {u"Two"_qs, 2}}},
        {{{1, u"Late"_qs}}, {0, 3}, {{u"Opening"_qs, 0}, {u"Late"_qs, 3}}},
        {{{0, u"Near"_qs}}, {0.4}, {{u"Near"_qs, 0}}},
        {{{1, u"A"_qs}, {2, u"B"_qs}}, {0, 1, 1.4}, {{u"Opening"_qs, 0}, {u"A"_qs, 1}}},   // within 0.5 s
        {{{0, u"  "_qs}, {5, u"Beyond"_qs}, {-1, u"Before"_qs}}, {0, 1}, {}},
        {{}, {0, 1}, {}},
        {{{1, u"\n Trimmed \t"_qs}}, {0, 2, 3}, {{u"Opening"_qs, 0}, {u"Trimmed"_qs, 2}}},
        {{{1, u"Same start as next"_qs}, {2, u"Next"_qs}}, {0, 2, 2}, {{u"Opening"_qs, 0}, {u"Same start as next"_qs, 2}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AudioExport::chapters(c.headings, c.starts, u"Opening"_qs), c.expected);
    EXPECT_EQ(AudioExport::chapters({{1, u"X"_qs}}, {0, 1}, u""_qs).front().title, u""_qs);

    QList<SpeechChunk> chunks;
    // The value 2 stands for a chunk without a heading level.
    for (int level : {-1, 0, 4, 5, 2})
        chunks.append({QStringLiteral("Chunk level %1").arg(level), {}, SpeechPause::sentence,
                       level == 2 ? std::optional<int>() : std::optional(level)});
    // The second list names the chunk each utterance comes from. Utterance 0 is chunk 4, which has
    // no level; 1 and 2 are the chunks with levels 0 and 4, which count as headings; 3 is the
    // chunk with level 5, which does not.
    const std::map<int, QString> headings = AudioExport::headings(chunks, {4, 1, 2, 3});
    EXPECT_EQ(headings, (std::map<int, QString>{{1, u"Chunk level 0"_qs}, {2, u"Chunk level 4"_qs}}));
}

TEST(AudioExport, ChapterTitlesFitTheirLengthField)
{
    EXPECT_EQ(AudioExport::chapterTitle(u"Introduction"_qs), QByteArray("Introduction"));
    const QString exactly1000(1000, u'a');
    EXPECT_EQ(AudioExport::chapterTitle(exactly1000).size(), 1000);
    // Up to 1000 bytes a title stays whole; one byte more and it is cut to 300 characters. The 600
    // accented letters below are 1200 bytes, so they are cut too, to 300 letters in 600 bytes.
    EXPECT_EQ(AudioExport::chapterTitle(exactly1000 + u'b').size(), 300);
    const QString accented = QString(600, u'\u00e9');    // two bytes each
    EXPECT_EQ(AudioExport::chapterTitle(accented), QString(300, u'\u00e9').toUtf8());
    // 300 characters that each carry many combining marks still fit in 65535 bytes, whole.
    QString heavy;
    // Each character takes 1 + 200 × 2 = 401 bytes, so 300 of them make 120,300 and the cut to 300
    // characters is not enough. At most 163 whole ones fit, in 65,363 bytes.
    for (int i = 0; i < 300; ++i)
        heavy += u'a' + QString(200, u'\u0301');
    const QByteArray clamped = AudioExport::chapterTitle(heavy);
    EXPECT_LE(clamped.size(), 0xFFFF);
    EXPECT_GT(clamped.size(), 60000);
    // The last character still has its letter and all 200 marks, so the cut fell between
    // characters.
    EXPECT_EQ(Text::graphemes(QString::fromUtf8(clamped)).last().length, 201);
}

TEST(AudioExport, ClipBuffersCarryTheirPause)
{
    const std::optional<AudioBuffer> b = ClipRenderer::buffer(std::vector<float>(100, 0.5f), 24000, 0.6);
    ASSERT_TRUE(b);
    // The pause is added as silent frames after the sound: 0.6 s × 24,000 = 14,400.
    EXPECT_EQ(b->frames(), 100 + 14400);
    EXPECT_EQ(b->samples[99], 0.5f);
    EXPECT_EQ(b->samples.back(), 0.0f);
    EXPECT_EQ(ClipRenderer::buffer({}, 24000, 0.6), std::nullopt);
    EXPECT_EQ(ClipRenderer::buffer({0.1f}, 0, 0.6), std::nullopt);
    // A negative pause counts as none, so just the one frame of sound is left.
    EXPECT_EQ(ClipRenderer::buffer({0.1f}, 24000, -1)->frames(), 1);
    EXPECT_EQ(ClipRenderer::buffer({0.1f}, 24000, 1e9), std::nullopt);   // too many frames for one buffer
}

class ExportFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Initialised from the folder, so it must stay declared after it.
    QString target = dir.filePath(u"Talk.m4a"_qs);
    ToneRenderer tones;
    // The known content shows whether a failed export touched an existing file.
    void writeOldTarget() { QFile f(target); f.open(QIODevice::WriteOnly); f.write("old"); }
    QByteArray targetBytes() { QFile f(target); f.open(QIODevice::ReadOnly); return f.readAll(); }
};

TEST_F(ExportFiles, FailuresLeaveTheTargetAndNoTemporaryFile)
{
    writeOldTarget();
    const QList<PreparedUtterance> three = {utterance(0, u"a"_qs), utterance(1, u"b"_qs), utterance(2, u"c"_qs)};
    auto expectUntouched = [&] {
        EXPECT_EQ(targetBytes(), QByteArray("old"));
        // Compares the whole listing, so a temporary file left behind fails the check as well.
        EXPECT_EQ(filesIn(dir.path()), QStringList{u"Talk.m4a"_qs});
    };
    EXPECT_THROW(AudioExport::write({}, tones, target, {}, {}), AudioExportError);
    expectUntouched();

    tones.seconds = {0, 0, 0};
    try {
        AudioExport::write(three, tones, target, {}, {});
        ADD_FAILURE();
    } catch (AudioExportError e) {
        EXPECT_EQ(e, AudioExportError::silent);
    }
    expectUntouched();

    tones.seconds = {1, 1, 1};
    // The third utterance changes the sample rate, so the export fails after two good ones and has
    // partial work to clear away.
    tones.formats[2] = {22050, 1, true};
    try {
        AudioExport::write(three, tones, target, {}, {});
        ADD_FAILURE();
    } catch (AudioExportError e) {
        EXPECT_EQ(e, AudioExportError::formatChanged);
    }
    expectUntouched();
    // Replaces the whole map: the sample rate now agrees and only the channel count differs.
    tones.formats = {{2, {24000, 2, true}}};
    EXPECT_THROW(AudioExport::write(three, tones, target, {}, {}), AudioExportError);

    // The encoder's refusal comes out of its module in its own words.
    tones.formats = {{0, {24000, 9, true}}};
    try {
        AudioExport::write(three, tones, target, {}, {});
        ADD_FAILURE();
    } catch (const AudioExportFileError &e) {
        EXPECT_EQ(e.detail, u"the audio format cannot be encoded"_qs);
    }
    expectUntouched();

    tones.formats.clear();
    tones.failAt = 1;
    EXPECT_THROW(AudioExport::write(three, tones, target, {}, {}), QString);
    expectUntouched();

    tones.failAt = -1;
    std::stop_source stop;
    QList<double> progress;
    // The stop is requested from inside the second progress report, with one utterance still to
    // go. The count afterwards shows that no third report came.
    EXPECT_THROW(AudioExport::write(three, tones, target, {{0, u"H"_qs}}, {}, [&](double p) {
                     progress << p;
                     if (progress.size() == 2)
                         stop.request_stop();
                 }, stop.get_token()),
                 AudioExportCancelled);
    EXPECT_EQ(progress.size(), 2);
    expectUntouched();
    EXPECT_EQ(description(AudioExportError::silent),
              u"The voice produced no sound. Choose another voice in Read mode and try again."_qs);
}

TEST_F(ExportFiles, SixSpokenSentencesWithTwoChapters)
{
    writeOldTarget();   // replaced
    const QStringList sentences = {
        u"Chapter one."_qs, u"The café was quiet in the morning."_qs, u"Nobody had arrived yet."_qs,
        u"Chapter two."_qs, u"By noon every table was taken."_qs, u"The day ended with music."_qs,
    };
    QList<SpeechChunk> chunks;
    QList<PreparedUtterance> utterances;
    for (int i = 0; i < sentences.size(); ++i) {
        // Utterances 0 and 3 are the headings, which gives the two chapters expected below.
        chunks.append({sentences[i], {}, SpeechPause::sentence, i % 3 == 0 ? std::optional(1) : std::nullopt});
        utterances.append(utterance(i, sentences[i], i % 3 == 2 ? 0.6 : 0.2));
    }
    SystemSpeechRenderer voice(Espeak::shared());
    QList<double> progress;
    const AudioExport::Result result = AudioExport::write(
        utterances, voice, target, AudioExport::headings(chunks, {0, 1, 2, 3, 4, 5}), u"Talk"_qs,
        [&](double p) { progress << p; });

    // One report after each utterance, as its share of the six, ending at exactly 1.
    EXPECT_EQ(progress, (QList<double>{1.0 / 6, 2.0 / 6, 3.0 / 6, 4.0 / 6, 5.0 / 6, 1.0}));
    EXPECT_EQ(result.sentences, 6);
    EXPECT_EQ(result.sampleRate, 22050);
    EXPECT_GT(result.seconds, 6);
    ASSERT_EQ(result.chapters.size(), 2u);
    EXPECT_EQ(result.chapters[0], (Chapter{u"Chapter one."_qs, 0}));
    EXPECT_EQ(result.chapters[1].title, u"Chapter two."_qs);
    EXPECT_GT(result.chapters[1].start, 3);
    EXPECT_EQ(filesIn(dir.path()), QStringList{u"Talk.m4a"_qs});

    const QJsonObject info = probe(target);
    ASSERT_FALSE(info.isEmpty()) << "ffprobe could not read the file";
    int audioStreams = 0;
    for (const QJsonValue &s : info.value(u"streams"_qs).toArray())
        if (s[u"codec_type"_qs].toString() == u"audio") {
            ++audioStreams;
            EXPECT_EQ(s[u"codec_name"_qs].toString(), u"aac"_qs);
        }
    EXPECT_EQ(audioStreams, 1);

    // The chapter track itself: 3GPP timed text the audio track names as its chapter list, one
    // sample per chapter with the title and its encoding, timed in milliseconds.
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QByteArrayView movie = inside(bytes, "moov");
    ASSERT_FALSE(movie.isEmpty());
    EXPECT_FALSE(movie.toByteArray().contains("chpl")) << "no chapter list beside the track";
    std::map<quint32, Track> tracks;
    for (const QByteArrayView trak : boxes(movie).values("trak")) {
        const Track t = track(bytes, trak);
        tracks[t.id] = t;
    }
    ASSERT_EQ(tracks.size(), 2u);
    const auto sound = std::find_if(tracks.begin(), tracks.end(), [](const auto &t) { return t.second.handler == "soun"; });
    ASSERT_NE(sound, tracks.end());
    ASSERT_EQ(sound->second.chapterTracks.size(), 1);
    // Checked first because operator[] on the next line would add an empty track for an unknown
    // id.
    ASSERT_TRUE(tracks.contains(sound->second.chapterTracks[0]));
    const Track &text = tracks[sound->second.chapterTracks[0]];
    EXPECT_EQ(text.handler, "text");
    EXPECT_EQ(text.flags & 1, 0u) << "not enabled";
    EXPECT_EQ(text.language, "eng");
    EXPECT_EQ(text.extendedLanguage, "en");
    EXPECT_EQ(text.timescale, 1000u);
    EXPECT_EQ(text.sampleEntry, "tx3g");
    // Reserved, reference 1, display flags, justification, background, box, style, then the fonts.
    const QByteArrayView fonts = text.entryBody.sliced(8 + 4 + 2 + 4 + 8 + 12);
    EXPECT_EQ(text.entryBody.sliced(8 + 4 + 2, 4), QByteArrayView("\0\0\0\xff", 4));
    EXPECT_EQ(text.entryBody.sliced(8 + 4 + 2 + 4 + 8 + 4, 4), QByteArrayView("\0\x01\0\x0c", 4)) << "font 1, 12 points";
    EXPECT_EQ(fonts.sliced(4, 4), "ftab");
    // One font, with id 1 and a name of 10 bytes. The length 15 is given because the literal
    // contains zero bytes.
    EXPECT_EQ(fonts.sliced(8).toByteArray(), QByteArray("\0\x01\0\x01\x0aSans-Serif", 15));

    ASSERT_EQ(text.samples.size(), 2);
    ASSERT_EQ(text.times.size(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const QByteArray title = result.chapters[size_t(i)].title.toUtf8();
        QByteArray expected(2, '\0');
        qToBigEndian<quint16>(quint16(title.size()), expected.data());
        // The literal is split after \x0c, since the "e" that follows would otherwise be read as
        // part of the hex number. "Chapter one." is 12 bytes, so its sample is 2 + 12 + 12 = 26
        // bytes long.
        expected += title + QByteArray("\0\0\0\x0c" "encd" "\0\0\x01\0", 12);
        EXPECT_EQ(text.samples[i], expected);
        // The track counts whole milliseconds, so a start can be off by up to one through
        // rounding.
        EXPECT_NEAR(text.times[i].first / 1000.0, result.chapters[size_t(i)].start, 0.0015);
    }
    // The last chapter has to run to the end of the sound.
    EXPECT_NEAR((text.times[1].first + text.times[1].second) / 1000.0, result.seconds, 0.0015);
    // Set this variable to a path to keep the file for inspection; QFile::copy does not overwrite,
    // so the path must not exist yet.
    if (qEnvironmentVariableIsSet("LW_KEEP_EXPORT"))
        QFile::copy(target, qEnvironmentVariable("LW_KEEP_EXPORT"));
}

// The only heading belongs to utterance 7, which does not exist, and the silent utterance in the
// middle must not end the export.
TEST_F(ExportFiles, WithoutHeadingsThereIsNoChapterTrack)
{
    tones.seconds = {0.5, 0, 0.5};
    const AudioExport::Result result = AudioExport::write(
        {utterance(0, u"a"_qs), utterance(1, u"b"_qs), utterance(2, u"c"_qs)}, tones, target, {{7, u"Far"_qs}}, u"T"_qs);
    EXPECT_TRUE(result.chapters.empty());
    // 0.5 + 0 + 0.5 s. Each utterance asks for a pause of 0.2 s, but the export adds none itself:
    // pauses count only if the renderer puts them into its buffers, and the tones do not.
    EXPECT_NEAR(result.seconds, 1.0, 1e-9);
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(boxes(inside(bytes, "moov")).values("trak").size(), 1);
    EXPECT_EQ(probe(target).value(u"streams"_qs).toArray().size(), 1);
    EXPECT_EQ(filesIn(dir.path()), QStringList{u"Talk.m4a"_qs});
}
