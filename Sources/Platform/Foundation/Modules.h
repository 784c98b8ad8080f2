#pragma once
// Parts of the program kept in modules of their own and loaded when first needed, so that a run
// that never needs them does not pay for loading the libraries they pull in.

#include <QString>
#include <QStringList>

namespace Modules {

// Where a module is looked for: beside the running executable, then where the build put it.
QStringList paths(const QString &fileName, const QString &builtPath);

// The entry point `name` of the first of `paths` that loads and has it; nullptr when none does,
// with one reason per path in `failures`. A loaded module stays loaded for the life of the process.
void *entry(const QStringList &paths, const char *name, QStringList &failures);

} // namespace Modules
