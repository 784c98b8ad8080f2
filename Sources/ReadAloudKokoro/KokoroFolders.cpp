/*
 * Derives the support folder from the application's identity, decides whether a folder may be
 * deleted, and reads the engine choice and tuning values. A tuning lookup asks the environment
 * first, then the stored defaults, and uses the fallback when the stored value is missing or null.
 * Stored values are converted by their JSON type; a type with no conversion gives false or 0, not
 * the fallback.
 */
#include <ReadAloudKokoro/KokoroFolders.h>

#include <Foundation/Defaults.h>
#include <Foundation/Text.h>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <charconv>
#include <cmath>
#include <limits>

std::optional<QString> KokoroFolders::mainBundleID()
{
    const QString domain = QCoreApplication::organizationDomain();
    const QString name = QCoreApplication::applicationName();
    if (domain.isEmpty() || name.isEmpty())
        return std::nullopt;
    return domain + u'.' + name;
}

QString KokoroFolders::applicationSupport(const std::optional<QString> &bundleID)
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    const bool own = bundleID && !bundleID->isEmpty() && !bundleID->startsWith(u"com.apple.");
    // cleanPath strips a trailing slash, so one is added back to let names be appended directly.
    return QDir::cleanPath(base + u'/' + (own ? *bundleID : developmentID)) + u'/';
}

namespace {
// The path with symbolic links resolved as far as the folder exists.
QString resolved(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist; the absolute path then stands in,
    // with its links unresolved.
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}
} // namespace

bool KokoroFolders::mayDelete(const QString &folder, const std::optional<QString> &bundleID)
{
    // Cleaned first, since a path ending in a slash has an empty file name.
    if (QFileInfo(QDir::cleanPath(folder)).fileName() != u"Kokoro")
        return false;
    // Folder and roots are both resolved, or a link below a root could lead the prefix test to
    // accept a folder elsewhere.
    const QString path = resolved(folder);
    for (const QString &root : {applicationSupport(bundleID), QDir::tempPath()}) {
        QString prefix = resolved(root);
        // The closing slash makes the match end at a folder boundary: "/tmp" must not admit
        // "/tmpfiles/Kokoro". It also rules out the root itself.
        if (!prefix.endsWith(u'/'))
            prefix += u'/';
        if (path.startsWith(prefix))
            return true;
    }
    return false;
}

ReadAloudEngine ReadAloudVoices::storedEngine(const Defaults &defaults)
{
    return readAloudEngine(defaults.string(engineKey).value_or(QString())).value_or(ReadAloudEngine::system);
}

namespace {

std::optional<QByteArray> environment(const QString &name)
{
    const QByteArray variable = "READALOUD_TTS_" + Text::upper(name).toUtf8();
    // A variable set to nothing still counts as set: boolean reads it as false, while integer
    // passes it over.
    if (!qEnvironmentVariableIsSet(variable.constData()))
        return std::nullopt;
    return qgetenv(variable.constData());
}

QString tuneKey(const QString &name)
{
    return QStringLiteral("readaloud.speech.tune.") + name;
}

// The leading integer of a text, as a stored string is read as a number (0 when there is none).
qint64 leadingInteger(const QString &text)
{
    const QByteArray bytes = text.trimmed().toUtf8();
    const char *begin = bytes.constData();
    // from_chars accepts a minus but no plus. "+12ab" gives 12, and "abc" leaves the 0.
    if (*begin == '+')
        ++begin;
    qint64 value = 0;
    std::from_chars(begin, bytes.constData() + bytes.size(), value);
    return value;
}

} // namespace

bool ReadAloudTuning::boolean(const QString &name, bool fallback, const Defaults &defaults)
{
    // Any other text in the environment means false, "yes" and "TRUE" included; the looser reading
    // below is for stored text.
    if (const std::optional<QByteArray> value = environment(name))
        return *value == "1" || *value == "true";
    const QJsonValue stored = defaults.object(tuneKey(name));
    if (stored.isUndefined() || stored.isNull())
        return fallback;
    if (stored.isBool())
        return stored.toBool();
    if (stored.isDouble())
        return stored.toDouble() != 0;
    if (stored.isString()) {
        const QString text = stored.toString().trimmed();
        if (text.isEmpty())
            return false;
        // "Yes", "true" and "3" are true; "no", "0" and "0.5" are false, the last because its
        // leading integer is 0.
        const QChar first = text.front().toLower();
        return first == u'y' || first == u't' || leadingInteger(text) != 0;
    }
    return false;
}

qint64 ReadAloudTuning::integer(const QString &name, qint64 fallback, const Defaults &defaults)
{
    if (const std::optional<QByteArray> value = environment(name); value && !value->isEmpty()) {
        const char *begin = value->constData();
        const char *end = begin + value->size();
        // The plus is skipped for "+12" but kept for "+-5", which then fails to parse.
        if (*begin == '+' && value->size() > 1 && value->at(1) != '-')
            ++begin;
        qint64 parsed = 0;
        const auto [stop, error] = std::from_chars(begin, end, parsed);
        // The whole text must be a number in range; "12x" or an overflow falls through to the
        // stored value.
        if (error == std::errc() && stop == end)
            return parsed;
    }
    const QJsonValue stored = defaults.object(tuneKey(name));
    if (stored.isUndefined() || stored.isNull())
        return fallback;
    if (stored.isBool())
        return stored.toBool() ? 1 : 0;
    if (stored.isDouble()) {
        const double d = stored.toDouble();
        if (!std::isfinite(d))
            return 0;
        // Converting a double outside the 64-bit range is undefined, so values from 9.2e18, a
        // little under 2^63, saturate. Smaller ones lose their fraction: 3.9 becomes 3.
        if (d >= 9.2e18)
            return std::numeric_limits<qint64>::max();
        if (d <= -9.2e18)
            return std::numeric_limits<qint64>::min();
        return qint64(d);
    }
    if (stored.isString())
        return leadingInteger(stored.toString());
    return 0;
}
