// The windowed application as a module that `lorewick` loads when no windowless mode is asked for.

#include "App/Application.h"
#include "ReadMode/WebBookView.h"

#include <QCoreApplication>

#include <unistd.h>

extern "C" __attribute__((visibility("default"))) int lorewickRunApplication(int &argc, char **argv,
                                                                           const QStringList &arguments)
{
    // The web engine's sandbox cannot start under root, and without it the engine ends the whole
    // process on entering Read mode. The book view loads only this program's own pages (its
    // request guard refuses anything else), so under root it runs without the sandbox.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The web engine takes its schemes before the application object exists.
    registerReaderSchemes();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return runApplication(argc, argv, arguments);
}
