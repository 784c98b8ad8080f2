#pragma once
// Turns the reply markers of a freshly written PDF into real in-reply-to references, byte for
// byte in place, so that every offset of the file (and its cross-reference table) stays valid.
// Nothing is parsed: patterns are found literally, and whatever cannot be settled is thrown as an
// AnnotationSaver::Failure.

#include <TavixAnnotate/AnnotationSaverFailure.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace IRTFixer {

struct Link {
    QString marker;     // the reply's marker, stored as its /IRT string
    QString parentName; // the parent's /NM
};

// The written bytes with every link's marker literal replaced by "n g R" (right-aligned in
// spaces) and every other marker literal by "null". Only literals that are the value of an /IRT
// key are touched. Throws Failure.
QByteArray fix(const QByteArray &data, const QList<Link> &links);
// The start of every occurrence, left to right, never overlapping.
QList<qsizetype> find(QByteArrayView needle, QByteArrayView haystack);
// The reference text ("12 0 R", digits as written) of the object whose header is the nearest
// at or before `position`; none when there is none or an "endobj" comes first.
std::optional<QByteArray> enclosingObject(qsizetype position, QByteArrayView bytes);
// The reference text of the one object holding "/NM (name)" or "/NM(name)". Throws Failure.
QByteArray objectRef(const QString &name, QByteArrayView bytes);
// Overwrites with "null" every marker literal still standing as an /IRT value.
void neutralizeStaleMarkers(QByteArray &bytes);
// Non-empty, and only ASCII letters, digits, "-", ".", ":" and "_".
bool isPlain(const QString &text);

} // namespace IRTFixer
