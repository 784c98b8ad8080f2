#pragma once
// What a voice is told besides the text: engine, voice, rate and volume; the playback speed and
// its mapping onto a speech rate; the prepared utterance every voice consumes.

#include <QList>
#include <QString>
#include <optional>

class Defaults;

enum class ReadAloudEngine { system, kokoro, qwen };

QString rawValue(ReadAloudEngine engine);
// No engine for any other text (the match is exact, case included).
std::optional<ReadAloudEngine> readAloudEngine(const QString &rawValue);
inline constexpr ReadAloudEngine allReadAloudEngines[] = {ReadAloudEngine::system, ReadAloudEngine::kokoro,
                                                          ReadAloudEngine::qwen};

struct ReadAloudSettings {
    ReadAloudEngine engine = ReadAloudEngine::system;
    std::optional<QString> voiceID;
    // For the system engine a rate on the speech rate scale; for the neural engine a speed factor.
    float rate = 0;
    std::optional<float> volume;

    // A rate that is not a number never equals anything.
    bool operator==(const ReadAloudSettings &) const = default;
};

struct PreparedUtterance {
    int index = 0;
    QString text;
    double pauseAfter = 0;     // seconds
    ReadAloudSettings settings;
    bool isFallback = false;   // an interim text spoken in place of one not yet ready

    bool operator==(const PreparedUtterance &) const = default;
};

namespace ReadAloudSpeed {
inline const QString key = QStringLiteral("readaloud.speech.playbackSpeed");
inline const QList<double> presets = {0.75, 1.0, 1.25, 1.5, 2.0};

// The saved speed snapped to a preset; 1.0 when no preset lies within 0.01 of it.
double current(const Defaults &defaults);
// A playback speed mapped onto a speech rate scale [minimum, maximum] around its default rate.
float rate(double multiplier, double speed, float defaultRate, float minimum, float maximum);
} // namespace ReadAloudSpeed
