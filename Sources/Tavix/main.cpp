#include "WindowlessModes.h"

#include <Foundation/BuildInfo.h>

#include <QCoreApplication>
#include <QString>
#include <QStringList>

int main(int argc, char **argv)
{
    QCoreApplication::setApplicationVersion(BuildInfo::version());
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    const QList<WindowlessModeEntry> modes = windowlessModes();
    if (!arguments.isEmpty()) {
        for (const WindowlessModeEntry &mode : modes) {
            if (arguments.first() == QLatin1String(mode.name))
                return mode.run(arguments);
        }
    }

    // The windowed application is not part of this build yet: say what the executable can do.
    QString usage;
    for (const WindowlessModeEntry &mode : modes)
        usage += QStringLiteral("usage: Lorewick %1\n").arg(QLatin1String(mode.usage));
    if (usage.isEmpty())
        usage = QStringLiteral("usage: Lorewick has no modes in this build\n");
    usage.chop(1);
    fail(usage);
}
