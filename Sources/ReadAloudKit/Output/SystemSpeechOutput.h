#pragma once
// The system voice: utterances spoken by the speech synthesizer (espeak-ng played through the
// audio output). A flush never cuts a word off: it pauses at the next word boundary, or lets the
// last word finish, and gives up after at most 0.6 s.

#include <Output/SpeechOutput.h>
#include <Output/WordPace.h>
#include <Speech/SpeechSynthesizer.h>
#include <QObject>
#include <map>

class AudioSink;
class SpeechEngine;

// Why the system voice could not speak.
enum class SpeechFailure { audioUnavailable, voiceUnavailable };

class SystemSpeechOutput final : public QObject, public SpeechOutput {
    Q_OBJECT
public:
    static inline const QString volumeKey = QStringLiteral("readaloud.speech.volume");
    static constexpr double flushLimit = 0.6;

    SystemSpeechOutput(SpeechEngine &renderer, std::shared_ptr<AudioSink> sink, Clock &clock = Clock::real(),
                       QObject *parent = nullptr);

    // Told when nothing could be played; what was queued has been dropped and a pending flush
    // has completed, so the caller is never left waiting.
    std::function<void(SpeechFailure)> onFailure;

    void enqueue(const QList<PreparedUtterance> &utterances) override;
    void flush(std::function<void()> then) override;
    void stop() override;
    void pause() override;
    void resume() override;

    // Whether a word is the last of its text: nothing but blanks, punctuation and symbols follow.
    static bool isLastWord(Text::Range range, const QString &text);

    const WordPace &pace() const { return m_word; }
    bool isFlushing() const { return bool(m_pendingFlush); }
    qsizetype liveCount() const { return qsizetype(m_live.size()); }

private:
    using UtteranceID = SpeechSynthesizer::UtteranceID;

    void didStart(UtteranceID u);
    void willSpeak(UtteranceID u, Text::Range range, const QString &text);
    void didFinish(UtteranceID u);
    void didPause();
    void didFail(SpeechSynthesizer::Failure failure);
    void finishFlush();
    void dropAll();

    Clock &m_clock;
    SpeechSynthesizer m_synthesizer;
    std::map<UtteranceID, int> m_live;
    std::function<void()> m_pendingFlush;
    TimerHandle m_flushTimeout;
    std::optional<UtteranceID> m_inLastWord;
    WordPace m_word;
    std::map<QString, SpeechVoice> m_voices;
};
