#include "WindowlessModes.h"

#include "BookModes.h"
#include "OcrModes.h"
#include "SegmentsMode.h"

// Dispatch order matters: the first switch that equals the first argument decides.
QList<WindowlessModeEntry> windowlessModes()
{
    return {
        {"--ocr-helper", "--ocr-helper", runOcrHelper},
        {"--export-html", "--export-html in.pdf out.html", runExportHtml},
        {"--segments", "--segments in.pdf", runSegments},
        {"--warm-ocr", "--warm-ocr", runWarmOcr},
        {"--dump", "--dump in.pdf", runDump},
    };
}
