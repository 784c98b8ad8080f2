#pragma once
// Turns text into speech samples: the seam between the voice and the synthesis engine.

#include <Speech/SpeechAudio.h>
#include <functional>
#include <optional>
#include <stop_token>

class QObject;

class SpeechEngine {
public:
    virtual ~SpeechEngine() = default;

    virtual QList<SpeechVoice> voices() const = 0;
    virtual std::optional<SpeechVoice> voice(const QString &identifier) const = 0;

    // Renders in the background; `done` runs on the main thread unless the render was cancelled
    // through the returned source or the context (a main-thread object) is gone. Failed renders
    // give no samples.
    virtual std::stop_source render(SpeechRequest request, QObject *context,
                                    std::function<void(SpeechAudio)> done) = 0;
    // Renders and waits for the result; a stop request ends it early with no samples.
    virtual SpeechAudio renderNow(const SpeechRequest &request, std::stop_token stop = {}) = 0;
};
