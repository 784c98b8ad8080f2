#include "Document/TavixDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

std::optional<std::pair<dev_t, ino_t>> identity(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return std::pair{st.st_dev, st.st_ino};
}

// The absolute path with its links resolved; for a file not made yet, its folder's.
QString resolved(const QString &path)
{
    const QFileInfo info(path);
    if (const QString canonical = info.canonicalFilePath(); !canonical.isEmpty())
        return canonical;
    const QString folder = info.absoluteDir().canonicalPath();
    return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : folder + QLatin1Char('/') + info.fileName();
}

} // namespace

bool TavixDocument::isThisFile(const QString &path) const
{
    if (filePath().isEmpty())
        return false;
    const auto mine = identity(filePath());
    const auto theirs = identity(path);
    if (mine && theirs)
        return *mine == *theirs;
    return resolved(path) == resolved(filePath());
}
