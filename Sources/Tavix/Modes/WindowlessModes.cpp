#include "WindowlessModes.h"

#include "SegmentsMode.h"

#include <Foundation/Modules.h>

namespace {

// The modes that draw or recognise pages run from a module of their own with the picture
// libraries, which the other modes then never load.
int runPictureMode(const QStringList &arguments)
{
    using Run = int (*)(const QStringList &);
    QStringList failures;
    const QStringList paths =
        Modules::paths(QStringLiteral(LW_PICTURES_MODULE_NAME), QStringLiteral(LW_PICTURES_MODULE));
    const auto run = reinterpret_cast<Run>(Modules::entry(paths, "lorewickRunPictureMode", failures));
    if (!run)
        fail(u"lorewick: "_qs + arguments.first() + u" cannot start: "_qs + failures.join(u"; "_qs));
    return run(arguments);
}

} // namespace

// Dispatch order matters: the first switch that equals the first argument decides.
QList<WindowlessModeEntry> windowlessModes()
{
    return {
        {"--ocr-helper", runPictureMode},
        {"--export-html", runPictureMode},
        {"--segments", runSegments},
        {"--warm-ocr", runPictureMode},
        {"--dump", runPictureMode},
    };
}
