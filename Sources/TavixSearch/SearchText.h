#pragma once
// The one text normalisation of folder search: stored page texts and query terms both pass
// through it, so that both sides of a match agree on ligatures, compatibility forms, words
// hyphenated at a line end and white space.

#include <QString>
#include <QStringView>

namespace SearchText {

inline constexpr int version = 2;

// NFKC, words hyphenated at a line end re-joined, soft hyphens after a lower-case letter dropped,
// every run of white space made one space, no white space at either end.
QString normalise(QStringView text);

} // namespace SearchText
