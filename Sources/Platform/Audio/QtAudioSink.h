#pragma once
// The machine's default audio output through Qt Multimedia.

#include <Audio/AudioSink.h>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <memory>

class QAudioSink;
class QIODevice;
class QTimer;

class QtAudioSink final : public QObject, public AudioSink {
    Q_OBJECT
public:
    explicit QtAudioSink(QObject *parent = nullptr);
    ~QtAudioSink() override;

    bool start(int sampleRate) override;
    bool isStarted() const override { return m_sink != nullptr; }
    int sampleRate() const override { return m_rate; }
    void write(const std::vector<qint16> &samples) override;
    qint64 playedFrames() const override;
    void pause() override;
    void resume() override;
    void stop() override;
    void setVolume(float volume) override;

private:
    void pump();

    std::unique_ptr<QAudioSink> m_sink;
    QPointer<QIODevice> m_device;
    QTimer *m_pump = nullptr;
    QByteArray m_waiting;
    int m_rate = 0;
    float m_volume = 1;
};
