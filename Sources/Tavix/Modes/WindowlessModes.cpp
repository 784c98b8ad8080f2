#include "WindowlessModes.h"

#include "BookModes.h"
#include "OcrModes.h"
#include "SegmentsMode.h"

// Dispatch order matters: the first switch that equals the first argument decides.
QList<WindowlessModeEntry> windowlessModes()
{
    return {
        {"--ocr-helper", runOcrHelper},
        {"--export-html", runExportHtml},
        {"--segments", runSegments},
        {"--warm-ocr", runWarmOcr},
        {"--dump", runDump},
    };
}
