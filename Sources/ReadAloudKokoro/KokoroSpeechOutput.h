#pragma once
// The neural voice as a speech output: clips made a few utterances ahead of the one playing,
// the first one played while it is made where the maker streams, skip targets made in advance,
// pauses and flushes at the next word start estimated from the clip's length.

#include <ReadAloudKokoro/KokoroSink.h>
#include <Output/SpeechOutput.h>
#include <QList>
#include <QObject>

class KokoroSpeechOutput final : public QObject, public SpeechOutput {
    Q_OBJECT
public:
    // The look-ahead tuned by LOOKAHEAD (default 2; below 2 gives 1), read once.
    static int lookahead();
    static int lookahead(qint64 tuned);

    KokoroSpeechOutput(KokoroSynthesizing &synth, std::shared_ptr<KokoroSink> sink, Clock &clock = Clock::real(),
                       int lookahead = KokoroSpeechOutput::lookahead(), QObject *parent = nullptr);

    std::function<void(const KokoroError &)> onFailure;
    std::function<void(bool)> onPreparing;
    double timeout = 30;
    bool streamsFirstClip = true;
    bool streamsStretched = false;
    bool cancelsStale = true;

    void enqueue(const QList<PreparedUtterance> &utterances) override;
    void flush(std::function<void()> then) override;
    void stop() override;
    void pause() override;
    void resume() override;
    bool prefetches() const override { return true; }
    void prefetch(const QList<PreparedUtterance> &utterances) override;
    bool setVolume(float volume) override;

private:
    struct Item {
        PreparedUtterance u;
        std::optional<KokoroClip> clip;
        std::vector<double> starts;
        bool streaming = false;
    };
    using ItemPtr = std::shared_ptr<Item>;

    void startNextIfIdle();
    std::function<void()> finishedHandler(ItemPtr item);
    void synthesizeAhead();
    void partial(const ItemPtr &item, const std::vector<float> &samples, double rate);
    void atNextWord(double cap, std::function<void()> action);
    void nextPrefetch();
    void finishFlush();
    void dropAll();
    void fail(const KokoroError &error);
    void setPreparing(bool preparing);
    float volumeFor(const PreparedUtterance &u) const;
    static QString voiceOf(const PreparedUtterance &u);

    KokoroSynthesizing &m_synth;
    std::shared_ptr<KokoroSink> m_sink;
    Clock &m_clock;
    int m_lookahead;
    QList<ItemPtr> m_queue;
    ItemPtr m_current;
    bool m_paused = false;
    std::optional<float> m_volume;
    quint64 m_generation = 0;
    bool m_synthesizing = false;
    bool m_preparing = false;
    std::function<void()> m_pendingFlush;
    TimerHandle m_boundary;
    TimerHandle m_watchdog;
    QList<PreparedUtterance> m_prefetchList;
    bool m_prefetching = false;
};
