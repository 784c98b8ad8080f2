#include "App/Application.h"
#include "Modes/WindowlessModes.h"
#include "ReadMode/WebBookView.h"

#include <Foundation/BuildInfo.h>
#include <Foundation/Files.h>

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <malloc.h>

int main(int argc, char **argv)
{
    QCoreApplication::setApplicationVersion(BuildInfo::version());
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(Files::decodeName(argv[i]));

    const QList<WindowlessModeEntry> modes = windowlessModes();
    if (!arguments.isEmpty()) {
        for (const WindowlessModeEntry &mode : modes) {
            if (arguments.first() == QLatin1String(mode.name)) {
                // A mode allocates and frees the same large blocks page after page (page text,
                // bitmaps). Handed back to the system each time, they return as fresh page
                // faults; a run is short, so they stay in the heap instead.
                mallopt(M_MMAP_THRESHOLD, 32 << 20);
                mallopt(M_TRIM_THRESHOLD, 256 << 20);
                return mode.run(arguments);
            }
        }
    }

    // The web engine takes its schemes before the application object exists.
    registerReaderSchemes();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return runApplication(argc, argv, arguments);
}
