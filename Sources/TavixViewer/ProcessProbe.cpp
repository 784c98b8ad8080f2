#include "ProcessProbe.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QFile>

#include <charconv>
#include <ctime>
#include <unistd.h>

namespace {

QByteArray readProc(const char *path)
{
    QFile file(QString::fromLatin1(path));
    // Files under /proc report no size: read until the end.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

template <typename Number>
bool parse(const QByteArray &text, Number &out)
{
    const char *end = text.constData() + text.size();
    const auto [at, error] = std::from_chars(text.constData(), end, out);
    return error == std::errc() && at == end;
}

} // namespace

namespace ProcessProbe {

double sinceLaunch()
{
    // The command name in parentheses may hold spaces and parentheses: the fields follow the last ")".
    const QByteArray stat = readProc("/proc/self/stat");
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return -1;
    // Field 3 (the state) comes first here; field 22 is the start time in clock ticks since boot.
    const QByteArrayList fields = stat.mid(close + 1).simplified().split(' ');
    unsigned long long ticks = 0;
    const long perSecond = sysconf(_SC_CLK_TCK);
    timespec now{};
    if (fields.size() < 20 || !parse(fields[22 - 3], ticks) || perSecond <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return -1;
    return double(now.tv_sec) + now.tv_nsec / 1e9 - double(ticks) / double(perSecond);
}

double footprintMB()
{
    const QByteArray status = readProc("/proc/self/status");
    const char *keys[] = {"RssAnon:", "RssShmem:", "VmSwap:"};
    double kB = 0;
    int found = 0;
    for (const QByteArray &line : status.split('\n')) {
        for (const char *key : keys) {
            if (!line.startsWith(key))
                continue;
            // "RssAnon:	    1234 kB"
            const QByteArrayList parts = line.mid(qsizetype(qstrlen(key))).simplified().split(' ');
            unsigned long long value = 0;
            if (parts.size() != 2 || parts[1] != "kB" || !parse(parts[0], value))
                return -1;
            kB += double(value);
            ++found;
        }
    }
    return found == int(std::size(keys)) ? kB / 1024 : -1;
}

} // namespace ProcessProbe
