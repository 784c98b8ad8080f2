#pragma once
// Word lists of the equation finder, also spliced into the chapter label patterns.

#include <QSet>
#include <QString>
#include <QStringList>

namespace Layout {

// Function names that do not make a line prose: "cos", "sin", … "argmax", "gcd" (22, lower case).
const QSet<QString> &functionNames();

// "one" … "twenty", lower case, in order.
const QStringList &spelled();
// "One|Two|…|Twenty": the spelled numbers capitalised and joined with "|".
const QString &spelledWords();

} // namespace Layout
