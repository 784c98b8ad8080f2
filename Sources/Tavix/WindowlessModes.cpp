#include "WindowlessModes.h"

#include "OcrModes.h"

// Dispatch order matters: the first switch that equals the first argument decides.
QList<WindowlessModeEntry> windowlessModes()
{
    return {
        {"--ocr-helper", "--ocr-helper", runOcrHelper},
        {"--warm-ocr", "--warm-ocr", runWarmOcr},
    };
}
