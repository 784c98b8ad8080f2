#pragma once
// The on-device neural text-to-speech engine, as the runtime sees it. No engine ships with this
// program: the neural voice is offered only where one is installed.

#include <ReadAloudKokoro/KokoroError.h>
#include <memory>
#include <optional>

// One created engine. Its callbacks run on the main thread, later than the call.
class KokoroEngine {
public:
    virtual ~KokoroEngine() = default;
    // Loads the model with `voice` preloaded; a failure's description, or none.
    virtual void initialise(const QString &voice, std::function<void(std::optional<QString> failure)> done) = 0;
    virtual void synthesize(const QString &text, const QString &voice, float speed,
                            std::function<void(ClipResult)> done) = 0;
    virtual void cleanUp(std::function<void()> done) = 0;
};

// The installed engine package.
class KokoroEngineMaker {
public:
    virtual ~KokoroEngineMaker() = default;
    // Process-wide settings, made before every creation.
    virtual void setCacheRoot(const QString &folder) = 0;
    virtual void setOffline(bool offline) = 0;
    // An engine of the first (English) model with a default voice and its model directory.
    virtual std::unique_ptr<KokoroEngine> create(const QString &defaultVoice, const QString &modelDirectory) = 0;
};

namespace KokoroEngines {
// The installed engine package; none unless one was installed into this process.
KokoroEngineMaker *installed();
void install(KokoroEngineMaker *maker);
} // namespace KokoroEngines

// Whether this machine offers the neural voice at all.
inline bool neuralVoiceOffered()
{
    return KokoroEngines::installed() != nullptr;
}
