#pragma once
// Word lists of the equation finder, also spliced into the chapter label patterns.

#include <QString>
#include <QStringList>

namespace Layout {

// "one" … "twenty", lower case, in order.
const QStringList &spelled();
// "One|Two|…|Twenty": the spelled numbers capitalised and joined with "|".
const QString &spelledWords();

} // namespace Layout
