#pragma once
// A queue of utterances spoken one after another: rendered ahead by a SpeechEngine, played
// through an AudioSink, and reported word by word as the sink actually plays them. It can pause
// at the next word boundary. Lives on the main thread; time goes through a Clock.

#include <Foundation/Clock.h>
#include <Speech/SpeechEngine.h>
#include <deque>
#include <memory>

class AudioSink;

class SpeechSynthesizer : public QObject {
    Q_OBJECT
public:
    using UtteranceID = quint64;

    struct Utterance {
        QString text;
        QString voice;                 // empty: the default voice
        float rate = SpeechRate::standard;
        float volume = 1;              // 0 … 1
        double postDelay = 0;          // seconds of silence after it
    };

    enum class Failure { audioOutput, synthesis };

    // How often the played position is looked at.
    static constexpr double tick = 0.02;

    // Callbacks, each delivered on a later turn of the event loop, never from inside a call
    // below. Callbacks of utterances dropped by stopSpeaking() are not delivered.
    std::function<void(UtteranceID)> didStart;
    std::function<void(UtteranceID, Text::Range, const QString &text)> willSpeak;
    std::function<void(UtteranceID)> didFinish;
    std::function<void()> didPause;
    // Nothing could be played; everything queued was dropped.
    std::function<void(Failure)> didFail;

    SpeechSynthesizer(SpeechEngine &renderer, std::shared_ptr<AudioSink> sink, Clock &clock = Clock::real(),
                      QObject *parent = nullptr);
    ~SpeechSynthesizer() override;

    UtteranceID speak(Utterance utterance);
    // True from speak() until the last utterance has played out, paused or not.
    bool isSpeaking() const { return !m_items.empty(); }
    bool isPaused() const { return m_paused; }
    // Pauses where the next word would begin; false when nothing is being spoken.
    bool pauseAtWordBoundary();
    void continueSpeaking();
    // Drops everything at once, unplayed audio included.
    void stopSpeaking();

    std::optional<SpeechVoice> voice(const QString &identifier) const { return m_renderer.voice(identifier); }

private:
    struct Item {
        UtteranceID id = 0;
        Utterance utterance;
        std::stop_source render;
        std::optional<SpeechAudio> audio;
        qint64 start = -1;      // frames in the sink's stream; -1 until written
        qint64 speechEnd = -1;
        qint64 end = -1;        // after the post delay
        size_t nextWord = 0;
        bool started = false;
        bool finished = false;
    };
    struct Event {
        enum Kind { start, word, finish, pause, fail } kind;
        UtteranceID id = 0;
        Text::Range range = {};
        QString text = {};
        Failure failure = Failure::audioOutput;
    };

    void rendered(UtteranceID id, SpeechAudio audio);
    void pump();
    void onTick();
    void scheduleTick();
    void fail(Failure failure);
    void post(std::vector<Event> events);

    SpeechEngine &m_renderer;
    std::shared_ptr<AudioSink> m_sink;
    Clock &m_clock;
    std::deque<Item> m_items;
    qint64 m_written = 0;
    bool m_paused = false;
    std::optional<qint64> m_pauseAt;
    TimerHandle m_tick;
    TimerHandle m_pump;
    quint64 m_generation = 0;
    UtteranceID m_nextID = 1;
};
