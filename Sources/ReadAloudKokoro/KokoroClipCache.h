#pragma once
// Clips kept in memory by text, voice and speed, least recently used first out within a budget
// of samples; equal requests share one synthesis; everything goes after a time without requests.

#include <ReadAloudKokoro/KokoroError.h>
#include <Foundation/Clock.h>
#include <QList>
#include <QObject>

class KokoroClipCache final : public QObject, public KokoroSynthesizing {
    Q_OBJECT
public:
    KokoroClipCache(KokoroSynthesizing &base, qint64 maxSamples, double idleSeconds, Clock &clock = Clock::real(),
                    QObject *parent = nullptr);

    void clip(const QString &text, const QString &voice, float speed, Done done) override;
    void streamClip(const QString &text, const QString &voice, float speed, Partial onPartial, Done done) override;
    void cancelPending() override { m_base.cancelPending(); }
    void removeAll();

    qint64 maxSamples() const { return m_maxSamples; }
    qint64 total() const { return m_total; }
    // The kept keys as "text|voice|speed", least recently used first.
    QStringList keys() const;
    int inFlight() const { return int(m_inFlight.size()); }

private:
    struct Key {
        QString text;
        QString voice;
        float speed = 1;
        bool operator==(const Key &o) const { return text == o.text && voice == o.voice && speed == o.speed; }
    };
    struct Request {
        Done done;
        bool streams = false;
        Partial onPartial;
    };
    struct Running {
        Key key;
        QList<Request> joined;
    };

    void request(const Key &key, Request request);
    void finished(const Key &key, const Request &starter, const ClipResult &result);
    void store(const KokoroClip &clip, const Key &key);
    void scheduleIdleClear();

    KokoroSynthesizing &m_base;
    qint64 m_maxSamples;
    double m_idleSeconds;
    Clock &m_clock;
    QList<std::pair<Key, KokoroClip>> m_entries;   // least recently used first
    qint64 m_total = 0;
    QList<Running> m_inFlight;
    TimerHandle m_idle;
};
