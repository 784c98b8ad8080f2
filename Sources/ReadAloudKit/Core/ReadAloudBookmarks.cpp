/*
 * Keeps path and position pairs in one array in Defaults. Each call reads that array afresh, and
 * set() writes it back whole. New positions go to the front and the surplus is cut from the back,
 * so the path set longest ago drops out first.
 */
#include <Core/ReadAloudBookmarks.h>

#include <Foundation/Defaults.h>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <cmath>
#include <limits>

namespace {

struct Entry {
    QString path;
    int location;
};

QList<Entry> entries(const Defaults &defaults)
{
    const QJsonValue stored = defaults.object(ReadAloudBookmarks::key);
    if (!stored.isArray())
        return {};
    const QJsonArray array = stored.toArray();
    // One element that is not an object voids the whole array, and the next set() then overwrites
    // it. An object with unusable fields is only skipped itself.
    for (const QJsonValue &element : array)
        if (!element.isObject())
            return {};
    QList<Entry> result;
    for (const QJsonValue &element : array) {
        const QJsonObject object = element.toObject();
        const QJsonValue path = object.value(QStringLiteral("path"));
        const QJsonValue location = object.value(QStringLiteral("location"));
        if (!path.isString() || !location.isDouble())
            continue;
        const double d = location.toDouble();
        // Converting a double outside the range of int is undefined, so this check must come
        // before the cast.
        if (d != std::floor(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
            continue;
        result.append({path.toString(), int(d)});
    }
    return result;
}

} // namespace

std::optional<int> ReadAloudBookmarks::location(const QString &path, const Defaults &defaults)
{
    for (const Entry &entry : entries(defaults))
        if (entry.path == path)
            return entry.location;
    return std::nullopt;
}

void ReadAloudBookmarks::set(std::optional<int> location, const QString &path, Defaults &defaults)
{
    QList<Entry> kept = entries(defaults);
    // Removing first keeps one entry per path and lets a path set again move to the front.
    kept.removeIf([&](const Entry &entry) { return entry.path == path; });
    if (location)
        kept.prepend({path, *location});
    QJsonArray array;
    for (qsizetype i = 0; i < std::min<qsizetype>(kept.size(), limit); ++i)
        array.append(QJsonObject{{QStringLiteral("path"), kept[i].path}, {QStringLiteral("location"), kept[i].location}});
    defaults.set(key, array);
}
