#pragma once
// Engines report words by code point position, not always one per word and not always in order.
// This maps those reports onto the words of the text: every word once, in text order.

#include <Speech/SpeechAudio.h>

struct EngineWord {
    qsizetype codePoint = 0;  // 0-based position of the reported word in the text
    qint64 frame = 0;
};

// The words of a text: runs between white space, without punctuation at either end.
QList<Text::Range> spokenWords(const QString &text);

// A report inside a word gives that word's start; reports in white space, or for a word already
// given, are dropped; words the engine skipped get starts spread evenly over the gap they are in
// (up to `totalFrames` after the last report).
std::vector<SpeechWord> alignWords(const QString &text, const std::vector<EngineWord> &reports, qint64 totalFrames);
