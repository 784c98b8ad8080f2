// The windowed application as a module that `lorewick` loads when no windowless mode is asked for.

#include "App/Application.h"

extern "C" __attribute__((visibility("default"))) int lorewickRunApplication(int &argc, char **argv,
                                                                           const QStringList &arguments)
{
    return runApplication(argc, argv, arguments);
}
