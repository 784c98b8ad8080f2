#pragma once
// The one output the reading controller talks to: each utterance goes to the output of the
// engine its settings name, and an engine without an output falls back to the system voice.

#include <Output/SpeechOutput.h>
#include <map>
#include <memory>

class ReadAloudSpeechRouter final : public SpeechOutput {
public:
    using Maker = std::function<std::shared_ptr<SpeechOutput>()>;

    ReadAloudSpeechRouter(std::shared_ptr<SpeechOutput> system, Maker kokoro);

    // Called when an engine has no output; what it was asked to speak was dropped.
    std::function<void()> onFallback;

    ReadAloudEngine fallbackEngine() const { return m_fallbackEngine; }
    ReadAloudEngine active() const { return m_active; }

    void setOnEvent(EventHandler handler) override;
    void enqueue(const QList<PreparedUtterance> &utterances) override;
    void flush(std::function<void()> then) override;
    void stop() override;
    void pause() override;
    void resume() override;
    bool prefetches() const override;
    void prefetch(const QList<PreparedUtterance> &utterances) override;
    bool setVolume(float volume) override;

private:
    std::shared_ptr<SpeechOutput> output(ReadAloudEngine engine);
    std::shared_ptr<SpeechOutput> current() const;

    std::shared_ptr<SpeechOutput> m_system;
    std::map<ReadAloudEngine, Maker> m_makers;
    std::map<ReadAloudEngine, std::shared_ptr<SpeechOutput>> m_made;   // a null output is remembered too
    ReadAloudEngine m_fallbackEngine = ReadAloudEngine::kokoro;
    ReadAloudEngine m_active = ReadAloudEngine::system;
};
