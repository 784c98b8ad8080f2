#pragma once
// Speech rendered to PCM, with where each word of the text begins.

#include <Foundation/Text.h>
#include <QList>
#include <QString>
#include <vector>

// The speech rate scale the voice settings use, and its default.
namespace SpeechRate {
inline constexpr float minimum = 0.0f;
inline constexpr float standard = 0.5f;
inline constexpr float maximum = 1.0f;
// The engine's words per minute for a rate: proportional to the rate, 175 at the standard rate.
int wordsPerMinute(float rate);
} // namespace SpeechRate

struct SpeechRequest {
    QString text;
    QString voice;          // a voice identifier; empty for the default voice
    float rate = SpeechRate::standard;
};

struct SpeechWord {
    qint64 frame = 0;       // where the word begins in the samples
    Text::Range range;      // the word in the request's text, UTF-16
    bool operator==(const SpeechWord &) const = default;
};

struct SpeechAudio {
    int sampleRate = 0;
    std::vector<qint16> samples;   // mono
    std::vector<SpeechWord> words; // in text order
};

struct SpeechVoice {
    QString identifier;
    QString name;
    QString language;
    bool operator==(const SpeechVoice &) const = default;
};
