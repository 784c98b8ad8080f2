#pragma once
// An output without a device: everything written counts as played at once and is kept, so a
// run of the voice can be listened to afterwards as a WAV file.

#include <Audio/AudioSink.h>
#include <QByteArray>
#include <QString>

class RecordingAudioSink final : public AudioSink {
public:
    bool start(int sampleRate) override;
    bool isStarted() const override { return m_started; }
    int sampleRate() const override { return m_rate; }
    void write(const std::vector<qint16> &samples) override;
    qint64 playedFrames() const override { return m_played; }
    void pause() override {}
    void resume() override {}
    void stop() override;

    const std::vector<qint16> &recording() const { return m_recording; }
    // The recording as a RIFF WAV file (16-bit mono).
    QByteArray wav() const;

private:
    bool m_started = false;
    int m_rate = 0;
    qint64 m_played = 0;
    std::vector<qint16> m_recording;
};
