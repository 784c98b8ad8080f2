#include "WindowlessModes.h"

#include <cstdlib>
#include <unistd.h>

namespace {

void writeFully(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n <= 0)
            return;
        data += n;
        left -= n;
    }
}

} // namespace

void fail(const QString &message)
{
    writeFully(STDERR_FILENO, (message + QLatin1Char('\n')).toUtf8());
    std::exit(1);
}

void printLine(const QString &line)
{
    writeFully(STDOUT_FILENO, (line + QLatin1Char('\n')).toUtf8());
}
