// The windowed application as a module that `lorewick` loads when no windowless mode is asked for.

#include "App/Application.h"
#include "ReadMode/WebBookView.h"

#include <QCoreApplication>

extern "C" __attribute__((visibility("default"))) int lorewickRunApplication(int &argc, char **argv,
                                                                           const QStringList &arguments)
{
    // The web engine takes its schemes before the application object exists.
    registerReaderSchemes();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return runApplication(argc, argv, arguments);
}
