#pragma once
// Text tests and word lists shared by the analyser's stages.

#include <QSet>
#include <QString>
#include <QStringView>

namespace Layout {

// Two line texts as one: a hyphen between a letter and a lower-case start is taken out
// ("exam-" + "ple" = "example"), otherwise the texts are joined with one space.
QString join(const QString &a, const QString &b);

// The text ends in . ? ! or : once closing quotes and brackets are stripped. Trailing white space
// is not skipped.
bool endsSentence(QStringView text);

// The whole text, trimmed of spaces and tabs, is a list label: "1.", "(a)", "iv)", a bullet, "*", "-".
bool isListLabel(QStringView text);

// Constant word lists; membership is exact and case-sensitive.
const QSet<QString> &proseWords();
const QSet<QString> &connectors();
const QSet<QString> &abbreviations();

} // namespace Layout
