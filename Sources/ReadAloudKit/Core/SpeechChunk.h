#pragma once
// One spoken sentence of a book, and the silence after it.

#include <Foundation/Text.h>
#include <QString>
#include <optional>

enum class SpeechPause { sentence, paragraph };

// The silence after a chunk: 0.2 s after a sentence, 0.6 s after a paragraph.
double seconds(SpeechPause pause);

struct SpeechChunk {
    QString text;
    Text::Range sourceRange;    // UTF-16 range in the book's joined text
    SpeechPause pauseAfter = SpeechPause::sentence;
    std::optional<int> headingLevel;

    bool operator==(const SpeechChunk &) const = default;
};

// The unit of a skip.
enum class ReadAloudUnit { sentence, paragraph, section };
