// The windowless modes that draw or recognise pages, as a module that `lorewick` loads only for
// them: the picture libraries they need stay out of the other modes' start.

#include "BookModes.h"
#include "OcrModes.h"

#include "Modes/WindowlessModes.h"

extern "C" __attribute__((visibility("default"))) int lorewickRunPictureMode(const QStringList &arguments)
{
    static const WindowlessModeEntry modes[] = {
        {"--ocr-helper", runOcrHelper},
        {"--export-html", runExportHtml},
        {"--warm-ocr", runWarmOcr},
        {"--dump", runDump},
    };
    for (const WindowlessModeEntry &mode : modes)
        if (!arguments.isEmpty() && arguments.first() == QLatin1String(mode.name))
            return mode.run(arguments);
    fail(u"lorewick: no such mode: "_qs + arguments.value(0));
}
