#pragma once
// The player of neural clips: whole clips, or a stream of samples while a clip is being made.
// Completions run on the main thread, later than the call, and only for the latest play.

#include <ReadAloudKokoro/KokoroError.h>
#include <Foundation/Clock.h>
#include <QObject>
#include <memory>
#include <optional>

class AudioSink;

class KokoroSink {
public:
    virtual ~KokoroSink() = default;
    // Plays the clip and `silenceAfter` seconds of silence; false when playing cannot start.
    virtual bool play(const KokoroClip &clip, double silenceAfter, float volume, std::function<void()> done) = 0;
    virtual bool beginStream(double sampleRate, float volume) = 0;
    virtual void schedule(const std::vector<float> &samples, qint64 silence) = 0;
    virtual void endStream(double silenceAfter, std::function<void()> done) = 0;
    // Seconds played since the current play or stream began.
    virtual std::optional<double> time() const = 0;
    // Stops playing and releases the output.
    virtual void fullStop() = 0;
    // Stops playing; the output stays ready.
    virtual void lightStop() = 0;
    virtual void pauseNode() = 0;
    virtual void playNode() = 0;
    virtual void setNodeVolume(float volume) = 0;
};

// Word start times spread over a clip in proportion to their offsets in the text.
namespace KokoroTiming {
std::vector<double> wordStarts(const QString &text, double duration);
}

// Plays clips through an audio output.
class KokoroAudioSink final : public QObject, public KokoroSink {
    Q_OBJECT
public:
    explicit KokoroAudioSink(std::shared_ptr<AudioSink> output, Clock &clock = Clock::real(), QObject *parent = nullptr);
    ~KokoroAudioSink() override;

    bool play(const KokoroClip &clip, double silenceAfter, float volume, std::function<void()> done) override;
    bool beginStream(double sampleRate, float volume) override;
    void schedule(const std::vector<float> &samples, qint64 silence) override;
    void endStream(double silenceAfter, std::function<void()> done) override;
    std::optional<double> time() const override;
    void fullStop() override;
    void lightStop() override;
    void pauseNode() override;
    void playNode() override;
    void setNodeVolume(float volume) override;

private:
    bool restart(double sampleRate, float volume);
    void write(const std::vector<float> &samples, qint64 silence);
    void watch();

    std::shared_ptr<AudioSink> m_output;
    Clock &m_clock;
    quint64 m_token = 0;
    double m_rate = 0;
    qint64 m_written = 0;
    bool m_ended = false;              // the whole of the play or stream has been written
    std::function<void()> m_done;
    TimerHandle m_poll;
};
