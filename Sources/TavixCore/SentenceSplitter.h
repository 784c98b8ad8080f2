#pragma once
// Sentence boundaries of composed text: what the reader hears, and sees marked, as one sentence.

#include <Foundation/Text.h>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

struct SentenceSplitter {
    // Characters that may follow a sentence's final mark: ) " ' ” ’ ]. Membership is by whole
    // grapheme cluster.
    static const QSet<QString> &closers();
    // Lower-case words after which a full stop ends no sentence, written without that stop.
    static const QSet<QString> &abbreviations();

    // The sentences as UTF-16 ranges of `text`, in order, never empty and never overlapping; white
    // space around and between sentences belongs to none.
    static QList<Text::Range> ranges(const QString &text);
    static QStringList sentences(const QString &text);
};
