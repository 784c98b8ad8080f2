#pragma once
// The interface of every voice: a queue of prepared utterances spoken one after another, with
// events for each utterance's start, end and words. Implementations live on the main thread.

#include <Core/ReadAloudSettings.h>
#include <Foundation/Text.h>
#include <functional>

struct SpeechEvent {
    enum class Kind { started, finished, word };
    Kind kind = Kind::started;
    int index = 0;          // PreparedUtterance::index
    Text::Range range;      // for word: the word in the utterance's text, UTF-16

    static SpeechEvent started(int index) { return {Kind::started, index, {}}; }
    static SpeechEvent finished(int index) { return {Kind::finished, index, {}}; }
    static SpeechEvent word(int index, Text::Range range) { return {Kind::word, index, range}; }
    bool operator==(const SpeechEvent &) const = default;
};

class SpeechOutput {
public:
    using EventHandler = std::function<void(const SpeechEvent &)>;

    virtual ~SpeechOutput() = default;

    const EventHandler &onEvent() const { return m_onEvent; }
    virtual void setOnEvent(EventHandler handler) { m_onEvent = std::move(handler); }
    // Appends the utterances, in order, behind whatever is queued.
    virtual void enqueue(const QList<PreparedUtterance> &utterances) = 0;
    // Drops everything queued and calls `then` once the output is quiet.
    virtual void flush(std::function<void()> then) = 0;
    // Drops everything at once; a pending flush completion is never called.
    virtual void stop() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Whether the output wants to hear of utterances that may be asked for next.
    virtual bool prefetches() const { return false; }
    virtual void prefetch(const QList<PreparedUtterance> &) {}
    // True when the volume was applied to what is speaking; false leaves it to each utterance.
    virtual bool setVolume(float) { return false; }

protected:
    void emitEvent(const SpeechEvent &event) const
    {
        if (m_onEvent)
            m_onEvent(event);
    }

private:
    EventHandler m_onEvent;
};
