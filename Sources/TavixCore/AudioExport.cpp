/*
 * Renders utterances one by one, encodes their sound into a temporary file beside the target, and
 * replaces the target as the last step. Both renderers append the pause after an utterance as
 * silent samples, so write() can derive times from frame counts alone. headings() keys titles by
 * position in the reading order, write() records a start for each of those positions, and
 * chapters() joins the two. Cancellation and errors leave write() as exceptions, and the
 * destructor of TemporaryFiles then clears up.
 */
#include <TavixCore/AudioExport.h>

#include <TavixCore/Mpeg4Audio.h>
#include <Foundation/Files.h>
#include <Foundation/Text.h>
#include <Speech/SpeechEngine.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <limits>

QString description(AudioExportError error)
{
    switch (error) {
    case AudioExportError::silent:
        return QStringLiteral("The voice produced no sound. Choose another voice in Read mode and try again.");
    case AudioExportError::formatChanged:
        return QStringLiteral("The voice changed its audio format partway through, so the file could not be written.");
    case AudioExportError::chapters:
        return QStringLiteral("The chapter marks could not be added, so the file was not saved.");
    }
    return {};
}

SystemSpeechRenderer::SystemSpeechRenderer(SpeechEngine &engine) : m_engine(engine) {}

std::vector<AudioBuffer> SystemSpeechRenderer::render(const PreparedUtterance &utterance)
{
    SpeechRequest request{utterance.text, {}, utterance.settings.rate};
    if (const std::optional<QString> &id = utterance.settings.voiceID) {
        // Only voices that were found are remembered; an unknown id is looked up again for the
        // next utterance, and the request keeps its empty voice.
        if (!m_voices.contains(*id))
            if (const std::optional<SpeechVoice> voice = m_engine.voice(*id))
                m_voices.emplace(*id, voice->identifier);
        if (const auto it = m_voices.find(*id); it != m_voices.end())
            request.voice = it->second;
    }
    const SpeechAudio audio = m_engine.renderNow(request);
    if (audio.samples.empty() || audio.sampleRate <= 0)
        return {};
    AudioBuffer buffer;
    buffer.format = {double(audio.sampleRate), 1, false};
    // A negative pause counts as none. Half a second at 22050 Hz gives 11025 silent frames.
    const size_t silence = size_t(std::llround(std::max(0.0, utterance.pauseAfter) * audio.sampleRate));
    buffer.samples.reserve(audio.samples.size() + silence);
    // Dividing by 32768 maps -32768 to exactly -1 and 32767 to just under 1.
    for (qint16 s : audio.samples)
        buffer.samples.push_back(float(s) / 32768.0f);
    buffer.samples.resize(audio.samples.size() + silence, 0.0f);
    return {std::move(buffer)};
}

std::vector<AudioBuffer> ClipRenderer::render(const PreparedUtterance &utterance)
{
    const Clip clip = m_clip(utterance);
    if (std::optional<AudioBuffer> one = buffer(clip.samples, clip.sampleRate, utterance.pauseAfter))
        return {std::move(*one)};
    return {};
}

std::optional<AudioBuffer> ClipRenderer::buffer(const std::vector<float> &samples, double rate, double pause)
{
    // Written as !(rate > 0) so that a NaN rate is refused too.
    if (samples.empty() || !(rate > 0) || !std::isfinite(rate))
        return std::nullopt;
    const double silence = std::round(rate * std::max(0.0, std::isfinite(pause) ? pause : 0.0));
    // One buffer counts its frames in 32 bits.
    if (silence > double(std::numeric_limits<qint32>::max()) - double(samples.size()))
        return std::nullopt;
    AudioBuffer out;
    out.format = {rate, 1, true};
    out.samples = samples;
    out.samples.resize(samples.size() + size_t(silence), 0.0f);
    return out;
}

namespace AudioExport {

// The key is the place in the order, not the chunk's index: with order {4, 7} and chunk 7 a
// heading, the key is 1. Each value in the order must be a valid index into chunks.
std::map<int, QString> headings(const QList<SpeechChunk> &chunks, const QList<int> &order)
{
    std::map<int, QString> result;
    for (int i = 0; i < order.size(); ++i) {
        const std::optional<int> &level = chunks.at(order[i]).headingLevel;
        if (level && *level >= 0 && *level <= 4)
            result[i] = chunks.at(order[i]).text;
    }
    return result;
}

namespace {
QString trimmedTitle(const QString &title)
{
    qsizetype start = 0, end = title.size();
    while (start < end && Text::isWhiteSpace(title[start].unicode()))
        ++start;
    while (end > start && Text::isWhiteSpace(title[end - 1].unicode()))
        --end;
    return title.mid(start, end - start);
}
} // namespace

std::vector<Chapter> chapters(const std::map<int, QString> &headings, const std::vector<double> &starts,
                              const QString &opening)
{
    std::vector<Chapter> taken;
    for (const auto &[position, title] : headings) {   // ascending positions
        if (position < 0 || position >= int(starts.size()))
            continue;
        const QString trimmed = trimmedTitle(title);
        if (trimmed.isEmpty())
            continue;
        const double start = starts[size_t(position)];
        // The distance is measured from the last chapter kept. Headings at 0.3, 0.6 and 1.0 s keep
        // the first and third; the first moves to 0 only after the loop, so it doesn't affect
        // these distances.
        if (!taken.empty() && start - taken.back().start < 0.5)
            continue;
        taken.push_back({trimmed, start});
    }
    if (taken.empty())
        return taken;
    if (taken.front().start < 0.5)
        taken.front().start = 0;
    else
        taken.insert(taken.begin(), Chapter{opening, 0});
    return taken;
}

QByteArray chapterTitle(const QString &title)
{
    QByteArray bytes = title.toUtf8();
    // 1200 ASCII letters become 300 bytes, but a single character may carry many combining marks,
    // so 300 characters can still exceed the 16-bit limit checked next.
    if (bytes.size() > 1000)
        bytes = Text::graphemePrefix(title, 300).toUtf8();
    if (bytes.size() <= 0xFFFF)
        return bytes;
    // Whole characters only, as many as the 16-bit length can count.
    QString kept;
    qsizetype size = 0;
    const QString prefix = Text::graphemePrefix(title, 300);
    for (const Text::Range &g : Text::graphemes(prefix)) {
        const QByteArray next = prefix.mid(g.start, g.length).toUtf8();
        if (size + next.size() > 0xFFFF)
            break;
        kept += prefix.mid(g.start, g.length);
        size += next.size();
    }
    return kept.toUtf8();
}

namespace {

// Both temporary files go on every way out unless the finished one was moved onto the target.
struct TemporaryFiles {
    QString encoded;
    QString chaptered;
    bool moved = false;
    ~TemporaryFiles()
    {
        if (!moved)
            QFile::remove(chaptered);
        QFile::remove(encoded);
    }
};

void checkCancelled(const std::stop_token &cancel)
{
    if (cancel.stop_requested())
        throw AudioExportCancelled{};
}

} // namespace

Result write(const QList<PreparedUtterance> &utterances, SpeechRenderer &renderer, const QString &target,
             const std::map<int, QString> &headingTitles, const QString &opening,
             const std::function<void(double)> &progress, std::stop_token cancel)
{
    const QFileInfo info(target);
    // For Book.m4a the names begin with .Book. in the same folder; the fresh UUID keeps two
    // exports to one target from sharing a temporary file.
    const QString stem = QDir(info.absolutePath()).filePath(u'.' + info.completeBaseName() + u'.'
                                                           + QUuid::createUuid().toString(QUuid::WithoutBraces));
    TemporaryFiles files{stem + QStringLiteral(".m4a"), stem + QStringLiteral(".chapters.m4a")};
    // Declared after files, so on an exception the writer is destroyed before its file is removed.
    std::unique_ptr<AacFileWriter> writer;

    const int n = int(utterances.size());
    if (n == 0) {
        checkCancelled(cancel);
        throw AudioExportError::silent;
    }
    qint64 frames = 0;
    std::vector<qint64> startFrames;
    for (int i = 0; i < n; ++i) {
        checkCancelled(cancel);
        // Recorded even if the utterance turns out silent, which keeps starts aligned with the
        // heading positions; a silent one shares its start with the next.
        startFrames.push_back(frames);
        for (const AudioBuffer &buffer : renderer.render(utterances[i])) {
            if (buffer.frames() == 0)
                continue;
            // The first buffer with sound sets the format of the whole file, so the file can't be
            // opened earlier.
            if (!writer)
                writer.reset(mpeg4Audio().openAacFile(files.encoded, buffer.format));
            if (!(buffer.format == writer->format()))
                throw AudioExportError::formatChanged;
            writer->write(buffer);
            frames += buffer.frames();
        }
        if (progress)
            progress(double(i + 1) / n);
    }
    checkCancelled(cancel);
    if (!writer || frames <= 0)
        throw AudioExportError::silent;
    // The rate is read while the writer exists; the file is then finished and released before the
    // chapter pass reads it.
    const double rate = writer->format().sampleRate;
    writer->finish();
    writer.reset();

    std::vector<double> starts;
    for (qint64 f : startFrames)
        starts.push_back(double(f) / rate);
    const double seconds = double(frames) / rate;
    std::vector<Chapter> marks = chapters(headingTitles, starts, opening);
    QString finished = files.encoded;
    if (!marks.empty()) {
        std::vector<ChapterMark> track;
        for (size_t i = 0; i < marks.size(); ++i) {
            const double end = i + 1 < marks.size() ? marks[i + 1].start : seconds;
            // A heading whose utterance is silent at the very end starts at the file's full
            // length, so its duration would be 0 without the minimum of 0.001 s.
            track.push_back({chapterTitle(marks[i].title), marks[i].start, std::max(0.001, end - marks[i].start)});
        }
        mpeg4Audio().addChapterTrack(files.encoded, files.chaptered, track);
        // Last chance to cancel when there are chapters: past this point the target is replaced.
        checkCancelled(cancel);
        finished = files.chaptered;
    }
    QString error;
    if (!Files::replaceWithFile(target, finished, &error))
        throw AudioExportFileError{error};
    // Set only after the move succeeded; until then the destructor removes the chaptered file as
    // well.
    files.moved = true;
    return {seconds, n, marks, rate};
}

} // namespace AudioExport
