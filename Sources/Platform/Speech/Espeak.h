#pragma once
// The espeak-ng synthesizer: one process-wide instance whose one worker thread renders every
// utterance, for live reading and for export alike. Voice and rate are set before each one.

#include <Speech/SpeechEngine.h>
#include <memory>

class Espeak final : public SpeechEngine {
public:
    static Espeak &shared();
    ~Espeak() override;

    // False when the engine or its data could not be loaded; every render then gives no samples.
    bool isAvailable() const;
    QList<SpeechVoice> voices() const override;
    std::optional<SpeechVoice> voice(const QString &identifier) const override;
    std::stop_source render(SpeechRequest request, QObject *context, std::function<void(SpeechAudio)> done) override;
    SpeechAudio renderNow(const SpeechRequest &request, std::stop_token stop = {}) override;

private:
    Espeak();
    struct Worker;
    std::unique_ptr<Worker> m_worker;
};
