#pragma once
// In-text citations taken out of what is read aloud; the page keeps them.

#include <Core/SpeechChunk.h>

#include <QList>
#include <QString>

struct Citations {
    // Pattern pieces: author names, and one parenthesised author-year reference.
    static const QString &authors();
    static const QString &one();

    // The text without bracketed reference numbers, parenthesised author-year references and bare
    // parenthesised years; unchanged when nothing with a letter or number would remain.
    static QString spoken(const QString &text);
    // Every chunk with its text filtered; ranges, pauses and heading levels stay.
    static QList<SpeechChunk> spoken(const QList<SpeechChunk> &chunks);
};
