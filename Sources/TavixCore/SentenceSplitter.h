#pragma once
// Sentence boundaries of composed text.

#include <QSet>
#include <QString>

struct SentenceSplitter {
    // Characters that may follow a sentence's final mark: ) " ' ” ’ ]. Membership is by whole
    // grapheme cluster.
    static const QSet<QString> &closers();
};
