#pragma once
// Reference lists of a composed book: the runs of chunks that reading aloud may step over.

#include <TavixCore/ComposedBook.h>

#include <QList>
#include <QSet>
#include <QString>

struct ReferenceList {
    // Lower-case heading names: "references", "bibliography", "works cited", …
    static const QSet<QString> &names();
    // Whether a heading's text names a reference list ("7. References", "IV BIBLIOGRAPHY").
    static bool names(const QString &heading);
    // From each reference heading up to the next heading of the same or a higher rank.
    static QList<ChunkRange> runs(const QList<SpeechChunk> &chunks);
};
