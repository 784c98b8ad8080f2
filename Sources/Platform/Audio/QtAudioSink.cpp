/*
 * Plays mono 16-bit samples through a QAudioSink in push mode. write() queues bytes in m_waiting,
 * and pump(), called at once and then every 10 ms, hands on what the output has room for. start()
 * and stop() both clear that queue, so samples must be written after start().
 */
#include <Audio/QtAudioSink.h>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#include <QTimer>
#include <algorithm>

QtAudioSink::QtAudioSink(QObject *parent) : QObject(parent), m_pump(new QTimer(this))
{
    m_pump->setInterval(10);
    connect(m_pump, &QTimer::timeout, this, &QtAudioSink::pump);
}

QtAudioSink::~QtAudioSink()
{
    stop();
}

bool QtAudioSink::start(int sampleRate)
{
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull() || sampleRate <= 0)
        return false;
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        return false;
    auto sink = std::make_unique<QAudioSink>(device, format);
    // The sink becomes a member only once it runs; a failed start leaves the object stopped.
    QIODevice *io = sink->start();
    if (!io || sink->error() != QAudio::NoError)
        return false;
    m_sink = std::move(sink);
    m_sink->setVolume(m_volume);
    m_device = io;
    m_rate = sampleRate;
    connect(m_sink.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::StoppedState && m_sink && m_sink->error() != QAudio::NoError) {
            stop();
            if (onFailure)
                onFailure();
        }
    });
    m_pump->start();
    return true;
}

void QtAudioSink::write(const std::vector<qint16> &samples)
{
    m_waiting.append(reinterpret_cast<const char *>(samples.data()), qsizetype(samples.size() * sizeof(qint16)));
    pump();
}

void QtAudioSink::pump()
{
    // While suspended the samples stay queued, and the running timer picks them up after resume().
    if (!m_sink || !m_device || m_waiting.isEmpty() || m_sink->state() == QAudio::SuspendedState)
        return;
    // Clearing the lowest bit keeps samples whole: room for 4097 bytes sends 4096.
    const qsizetype room = std::min<qsizetype>(m_sink->bytesFree(), m_waiting.size()) & ~qsizetype(1);
    if (room <= 0)
        return;
    const qint64 written = m_device->write(m_waiting.constData(), room);
    if (written > 0)
        m_waiting.remove(0, written & ~qint64(1));
}

qint64 QtAudioSink::playedFrames() const
{
    // Converts time to frames: 500000 microseconds at 24000 Hz give 12000.
    return m_sink ? m_sink->processedUSecs() * m_rate / 1000000 : 0;
}

void QtAudioSink::pause()
{
    if (m_sink)
        m_sink->suspend();
}

void QtAudioSink::resume()
{
    if (m_sink)
        m_sink->resume();
}

void QtAudioSink::stop()
{
    m_pump->stop();
    m_waiting.clear();
    if (m_sink) {
        // Disconnected first, so the state change caused by stopping is not taken for a failure.
        m_sink->disconnect(this);
        m_sink->reset();
        m_sink->stop();
    }
    m_sink.reset();
    m_device = nullptr;
    m_rate = 0;
}

void QtAudioSink::setVolume(float volume)
{
    // Kept for the next start() even when no sink is open.
    m_volume = std::clamp(volume, 0.0f, 1.0f);
    if (m_sink)
        m_sink->setVolume(m_volume);
}
