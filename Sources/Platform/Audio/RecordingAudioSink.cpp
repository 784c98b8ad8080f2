#include <Audio/RecordingAudioSink.h>

#include <QtEndian>

bool RecordingAudioSink::start(int sampleRate)
{
    if (sampleRate <= 0 || (!m_recording.empty() && sampleRate != m_rate))
        return false;
    m_started = true;
    m_rate = sampleRate;
    m_played = 0;
    return true;
}

void RecordingAudioSink::write(const std::vector<qint16> &samples)
{
    if (!m_started)
        return;
    m_recording.insert(m_recording.end(), samples.begin(), samples.end());
    m_played += qint64(samples.size());
}

void RecordingAudioSink::stop()
{
    m_started = false;
    m_played = 0;
}

QByteArray RecordingAudioSink::wav() const
{
    const quint32 dataBytes = quint32(m_recording.size() * 2);
    QByteArray out;
    auto u32 = [&out](quint32 v) { v = qToLittleEndian(v); out.append(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [&out](quint16 v) { v = qToLittleEndian(v); out.append(reinterpret_cast<const char *>(&v), 2); };
    out.append("RIFF");
    u32(36 + dataBytes);
    out.append("WAVEfmt ");
    u32(16);
    u16(1);                       // PCM
    u16(1);                       // mono
    u32(quint32(m_rate));
    u32(quint32(m_rate) * 2);     // bytes per second
    u16(2);                       // block align
    u16(16);                      // bits per sample
    out.append("data");
    u32(dataBytes);
    for (qint16 s : m_recording)
        u16(quint16(s));
    return out;
}
