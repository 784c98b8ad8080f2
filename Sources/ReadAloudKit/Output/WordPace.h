#pragma once
// The speaking pace measured from word callbacks, in seconds per UTF-16 code unit.

#include <Foundation/Text.h>
#include <optional>

struct WordPace {
    struct Heard {
        quint64 utterance = 0;
        qsizetype location = 0;
        qsizetype length = 0;
        double at = 0;      // seconds on the clock
    };

    double perCharacter = 0.06;
    std::optional<Heard> last;

    void heard(Text::Range range, quint64 utterance, double at);
};
