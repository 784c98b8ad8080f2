#pragma once
// Plays a read-aloud plan chunk by chunk through one speech output: a short queue ahead of the
// chunk being spoken, excluded runs stepped over, pause, resume and skips by sentence, paragraph
// or section. Lives on the main thread.

#include <Core/ReadAloudPrepCache.h>
#include <Output/SpeechOutput.h>
#include <Reader/SkippingQueue.h>
#include <QObject>
#include <memory>

class ReadingController final : public QObject {
    Q_OBJECT
public:
    enum class State { idle, playing, paused };

    ReadingController(std::shared_ptr<SpeechOutput> output, ReadAloudSettings settings, QObject *parent = nullptr);

    // Told the chunk that starts, and nothing when reading ends or stops.
    std::function<void(std::optional<int>)> onSentence;
    // Told every change of state.
    std::function<void(State)> onState;

    State state() const { return m_state; }
    int current() const { return m_current; }
    const ReadAloudPlan &plan() const { return m_plan; }
    const ReadAloudSettings &settings() const { return m_settings; }
    const QList<IndexRange> &skipped() const { return m_skipped; }

    void load(ReadAloudPlan plan, const QList<IndexRange> &skipping = {});
    // The same chunks with other texts (a plan of another size loads afresh).
    void retext(ReadAloudPlan plan);
    void play(std::optional<int> from = std::nullopt);
    void toggle();
    void pause();
    void resume();
    void stop();
    void skip(ReadAloudUnit unit, bool forward);
    // New excluded runs while reading.
    void skipRuns(const QList<IndexRange> &runs);
    void update(const ReadAloudSettings &settings);

private:
    void setState(State state);
    void handle(const SpeechEvent &event);
    void enqueueIndices(const QList<int> &indices);
    void prefetchTargets(int from);

    State m_state = State::idle;
    int m_current = 0;
    ReadAloudPlan m_plan;
    ReadAloudSettings m_settings;
    QList<IndexRange> m_skipped;
    std::shared_ptr<SpeechOutput> m_output;
    SkippingQueue m_queue;
    ReadAloudPrepCache m_cache;
};
