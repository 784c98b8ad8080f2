#include "Modules.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace Modules {

QStringList paths(const QString &fileName, const QString &builtPath)
{
    QStringList paths;
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!executable.isEmpty())
        paths.append(QFileInfo(executable).absolutePath() + QLatin1Char('/') + fileName);
    paths.append(builtPath);
    return paths;
}

void *entry(const QStringList &paths, const char *name, QStringList &failures)
{
    for (const QString &path : paths) {
        if (!QFileInfo::exists(path)) {
            failures.append(QStringLiteral("%1 is missing").arg(path));
            continue;
        }
        void *module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char *error = dlerror();
            failures.append(error ? QString::fromLocal8Bit(error) : path);
            continue;
        }
        if (void *found = dlsym(module, name))
            return found;
        failures.append(QStringLiteral("%1 has no %2").arg(path, QLatin1String(name)));
        dlclose(module);
    }
    return nullptr;
}

} // namespace Modules
