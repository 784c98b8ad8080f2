#include "StyledText.h"

void StyledText::append(const QString &run, const QTextCharFormat &format)
{
    if (run.isEmpty())
        return;
    formats.append({int(text.size()), int(run.size()), format});
    text += run;
}
