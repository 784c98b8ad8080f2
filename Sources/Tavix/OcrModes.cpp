// The two windowless modes of text recognition: the recognition child and the warm-up.

#include "OcrModes.h"

#include <TavixPDF/OCRHelperProcess.h>

int runOcrHelper(const QStringList &)
{
    OCRHelperProcess::run();
}
