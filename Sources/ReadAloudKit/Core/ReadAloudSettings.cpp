/*
 * Turns engines into their stored text and back, reads the saved playback speed, and works out the
 * speech rate from a voice multiplier and that speed.
 */
#include <Core/ReadAloudSettings.h>

#include <Foundation/Defaults.h>
#include <algorithm>
#include <cmath>

QString rawValue(ReadAloudEngine engine)
{
    switch (engine) {
    case ReadAloudEngine::system: return QStringLiteral("system");
    case ReadAloudEngine::kokoro: return QStringLiteral("kokoro");
    case ReadAloudEngine::qwen: return QStringLiteral("qwen");
    }
    return {};
}

std::optional<ReadAloudEngine> readAloudEngine(const QString &raw)
{
    for (ReadAloudEngine engine : allReadAloudEngines)
        if (rawValue(engine) == raw)
            return engine;
    return std::nullopt;
}

double ReadAloudSpeed::current(const Defaults &defaults)
{
    // A missing value reads as 0, whose nearest preset 0.75 is far outside the tolerance, so the
    // result is 1.0.
    const double stored = defaults.number(key).value_or(0);
    double best = presets.first();
    for (double preset : presets)
        if (std::abs(preset - stored) < std::abs(best - stored))
            best = preset;
    return std::abs(best - stored) < 0.01 ? best : 1.0;
}

float ReadAloudSpeed::rate(double multiplier, double speed, float defaultRate, float minimum, float maximum)
{
    double m = multiplier;
    if (!std::isfinite(m))
        m = 1;
    else if (m <= 0.7)
        m = 0.7;
    else
        m = std::min(m, 1.4);
    // The base is limited to the scale before the speed is applied, and the product is limited
    // again. With a default of 0.5 on a scale of 0 to 1, multiplier 2 becomes 1.4 and the base
    // 0.7; speed 1.5 then gives 1.05, cut to 1.
    double base = defaultRate * m;
    if (base <= minimum)
        base = minimum;
    base = std::min(base, double(maximum));
    const double factor = std::isfinite(speed) && speed > 0 ? speed : 1;
    double result = factor * base;
    if (result <= minimum)
        result = minimum;
    return float(std::min(result, double(maximum)));
}
