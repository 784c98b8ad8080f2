/*
 * Plays neural clips as 16-bit samples, whole or as a stream, and calls a completion once they
 * have been heard. play and beginStream both pass through restart, which resets the bookkeeping
 * before the output starts again; schedule adds samples and endStream closes the stream. From then
 * on watch compares the frames played with the frames written. m_token changes with each restart
 * and full stop, so a poll left from an earlier playback can be told apart.
 */
#include <ReadAloudKokoro/KokoroSink.h>

#include <Audio/AudioSink.h>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

// Places word starts by character position, as if speech ran at an even pace: "ab cd" over 5
// seconds gives 0 and 3. Gaps between words are left out, and an empty text or a duration that is
// not positive gives no starts.
std::vector<double> KokoroTiming::wordStarts(const QString &text, double duration)
{
    std::vector<double> starts;
    if (text.isEmpty() || !(duration > 0))
        return starts;
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    for (qsizetype at = 0; at >= 0; at = words.toNextBoundary())
        if (words.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
            starts.push_back(duration * double(at) / double(text.size()));
    return starts;
}

KokoroAudioSink::KokoroAudioSink(std::shared_ptr<AudioSink> output, Clock &clock, QObject *parent)
    : QObject(parent), m_output(std::move(output)), m_clock(clock)
{
}

KokoroAudioSink::~KokoroAudioSink()
{
    m_output->stop();
}

// The earlier completion is dropped without being called, even when the restart then fails.
bool KokoroAudioSink::restart(double sampleRate, float volume)
{
    ++m_token;
    m_poll.cancel();
    m_done = nullptr;
    m_ended = false;
    m_written = 0;
    const int rate = int(std::lround(sampleRate));
    if (!(sampleRate > 0) || rate <= 0)
        return false;
    m_output->stop();
    m_output->setVolume(std::clamp(volume, 0.0f, 1.0f));
    if (!m_output->start(rate))
        return false;
    m_rate = rate;
    return true;
}

void KokoroAudioSink::write(const std::vector<float> &samples, qint64 silence)
{
    std::vector<qint16> pcm;
    pcm.reserve(samples.size() + size_t(std::max<qint64>(0, silence)));
    // Clamping comes before scaling because 1.2 would become 39320, past the 32767 a 16-bit sample
    // can hold.
    for (float s : samples)
        pcm.push_back(qint16(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f)));
    pcm.resize(samples.size() + size_t(std::max<qint64>(0, silence)), 0);
    m_output->write(pcm);
    // Silence counts as written too, so the completion also waits for the pause after the speech.
    m_written += qint64(pcm.size());
}

bool KokoroAudioSink::play(const KokoroClip &clip, double silenceAfter, float volume, std::function<void()> done)
{
    // A rate of 24000 and a pause of 0.25 seconds make 6000 silent frames. A negative pause counts
    // as none.
    const qint64 pad = std::max<qint64>(0, qint64(clip.sampleRate * silenceAfter));
    // The length is tested first, so a clip with nothing to play is refused without interrupting
    // what is playing.
    if (qint64(clip.samples.size()) + pad < 1 || !restart(clip.sampleRate, volume))
        return false;
    write(clip.samples, pad);
    m_done = std::move(done);
    m_ended = true;
    watch();
    return true;
}

bool KokoroAudioSink::beginStream(double sampleRate, float volume)
{
    return restart(sampleRate, volume);
}

void KokoroAudioSink::schedule(const std::vector<float> &samples, qint64 silence)
{
    if (!m_output->isStarted() || qint64(samples.size()) + silence < 1)
        return;
    write(samples, silence);
}

void KokoroAudioSink::endStream(double silenceAfter, std::function<void()> done)
{
    m_done = std::move(done);
    m_ended = true;
    const qint64 frames = qint64(silenceAfter * m_rate);
    if (frames >= 1 && m_output->isStarted())
        write({}, frames);
    watch();
}

// Calls the completion once everything written has been played.
void KokoroAudioSink::watch()
{
    m_poll.cancel();
    const quint64 token = m_token;
    m_poll = m_clock.after(0.02, this, [this, token] {
        if (token != m_token || !m_ended)
            return;
        if (!m_output->isStarted() || m_output->playedFrames() < m_written) {
            watch();
            return;
        }
        // The state is cleared and the completion moved out before the call, because it may start
        // the next clip and set a completion of its own.
        m_ended = false;
        if (const auto done = std::exchange(m_done, nullptr))
            done();
    });
}

std::optional<double> KokoroAudioSink::time() const
{
    if (!m_output->isStarted() || !(m_rate > 0))
        return std::nullopt;
    return double(m_output->playedFrames()) / m_rate;
}

// Ends playback without calling the completion; callers that wait for it hear nothing more.
void KokoroAudioSink::fullStop()
{
    ++m_token;
    m_poll.cancel();
    m_done = nullptr;
    m_output->stop();
}

void KokoroAudioSink::lightStop()
{
    fullStop();   // the output here has no separate engine to keep running
}

void KokoroAudioSink::pauseNode()
{
    m_output->pause();
}

void KokoroAudioSink::playNode()
{
    m_output->resume();
}

void KokoroAudioSink::setNodeVolume(float volume)
{
    m_output->setVolume(std::clamp(volume, 0.0f, 1.0f));
}
