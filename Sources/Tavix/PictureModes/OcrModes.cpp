// The two windowless modes of text recognition: the recognition child and the warm-up.

#include "OcrModes.h"

#include "Modes/WindowlessModes.h"

#include <Foundation/Numbers.h>
#include <TavixPDF/OCRHelperProcess.h>
#include <TavixPDF/OCRWarmup.h>

#include <QElapsedTimer>

int runOcrHelper(const QStringList &)
{
    OCRHelperProcess::run();
}

int runWarmOcr(const QStringList &)
{
    QElapsedTimer timer;
    timer.start();
    const bool ran = OCRWarmup::run();
    printLine(Numbers::format("warm-ocr ran=%s %.2f s", ran ? "yes" : "no", timer.nsecsElapsed() / 1e9));
    return ran ? 0 : 1;
}
