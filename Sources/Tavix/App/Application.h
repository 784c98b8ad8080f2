#pragma once
// The windowed application, started when no windowless mode matched.

#include <QStringList>

// `arguments`: the arguments without the program path, copied before Qt takes its own options
// out of argv.
int runApplication(int &argc, char **argv, const QStringList &arguments);
