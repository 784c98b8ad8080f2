/*
 * Folds text for comparison, decomposing first because a precomposed "é" exposes its mark only
 * once split.
 */
#include "Folding.h"

#include <Foundation/Text.h>

QString foldCaseAndMarks(QStringView text)
{
    QString out;
    const QString decomposed = Text::nfd(text);
    out.reserve(decomposed.size());
    for (char32_t c : Text::codePoints(decomposed))
        if (!Text::isMark(c))
            out.append(QString::fromUcs4(&c, 1));
    return out.toCaseFolded();
}
