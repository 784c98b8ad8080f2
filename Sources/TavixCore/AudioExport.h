#pragma once
// The spoken book as one MPEG-4 audio file: AAC audio encoded as the voice renders it, and a
// chapter track from the headings, added in a second pass that copies the audio as it is. The
// target is touched once, at the end; a failure leaves it as it was and no temporary file behind.

#include <Core/ReadAloudSettings.h>
#include <Core/SpeechChunk.h>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <vector>

class SpeechEngine;

enum class AudioExportError { silent, formatChanged, chapters };
QString description(AudioExportError error);
// Thrown when the export was cancelled.
struct AudioExportCancelled {};
// Thrown when the file could not be encoded, written or moved into place.
struct AudioExportFileError {
    QString detail;
};

struct AudioFormat {
    double sampleRate = 0;
    int channels = 1;
    bool isFloat = true;      // the voice's own sample format: 32-bit float or 16-bit integer
    bool operator==(const AudioFormat &) const = default;
};

// Sound of one utterance: interleaved samples scaled to -1 … 1.
struct AudioBuffer {
    AudioFormat format;
    std::vector<float> samples;
    qint64 frames() const { return format.channels > 0 ? qint64(samples.size()) / format.channels : 0; }
};

// Turns an utterance into its sound; no buffers means it made no sound. May throw.
class SpeechRenderer {
public:
    virtual ~SpeechRenderer() = default;
    virtual std::vector<AudioBuffer> render(const PreparedUtterance &utterance) = 0;
};

// The system voice, rendered through the shared synthesis worker.
class SystemSpeechRenderer final : public SpeechRenderer {
public:
    explicit SystemSpeechRenderer(SpeechEngine &engine);
    std::vector<AudioBuffer> render(const PreparedUtterance &utterance) override;

private:
    SpeechEngine &m_engine;
    std::map<QString, QString> m_voices;
};

// Any source of whole clips (the neural voice's export clip).
class ClipRenderer final : public SpeechRenderer {
public:
    struct Clip {
        std::vector<float> samples;
        double sampleRate = 0;
    };
    explicit ClipRenderer(std::function<Clip(const PreparedUtterance &)> clip) : m_clip(std::move(clip)) {}
    std::vector<AudioBuffer> render(const PreparedUtterance &utterance) override;

    // The clip and `pause` seconds of silence in one buffer; none for no samples or no rate.
    static std::optional<AudioBuffer> buffer(const std::vector<float> &samples, double rate, double pause);

private:
    std::function<Clip(const PreparedUtterance &)> m_clip;
};

namespace AudioExport {

struct Chapter {
    QString title;
    double start = 0;     // seconds from the start of the file
    bool operator==(const Chapter &) const = default;
};

struct Result {
    double seconds = 0;
    int sentences = 0;
    std::vector<Chapter> chapters;
    double sampleRate = 0;
    bool operator==(const Result &) const = default;
};

// Writes the utterances, in order, to `target`. `headings` maps utterance positions to titles;
// `progress` gets (i + 1) / n after each utterance. Throws AudioExportError, AudioExportCancelled,
// AudioExportFileError, or what the renderer throws.
Result write(const QList<PreparedUtterance> &utterances, SpeechRenderer &renderer, const QString &target,
             const std::map<int, QString> &headings, const QString &opening,
             const std::function<void(double)> &progress = {}, std::stop_token cancel = {});

// Positions of the order whose chunk is a heading of level 0 to 4, with the chunk's text.
std::map<int, QString> headings(const QList<SpeechChunk> &chunks, const QList<int> &order);
// Chapters from headings and utterance starts: blank titles and headings within 0.5 s of the
// previous chapter dropped, an opening chapter at 0 when the first one starts later than 0.5 s.
std::vector<Chapter> chapters(const std::map<int, QString> &headings, const std::vector<double> &starts,
                              const QString &opening);
// A chapter title as written: over 1000 UTF-8 bytes it becomes its first 300 characters, and it
// never takes more bytes than its 16-bit length field can count.
QByteArray chapterTitle(const QString &title);

} // namespace AudioExport
