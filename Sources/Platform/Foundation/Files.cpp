#include <Foundation/Files.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QString errnoText(const QString &what, const QString &path)
{
    return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// A folder that is ours alone: created 0700 when missing, refused when it is a link or not ours.
bool ensurePrivateFolder(const QString &path, QString *error)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        setError(error, errnoText(QStringLiteral("cannot create"), path));
        return false;
    }
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        setError(error, QStringLiteral("%1 is not a private folder").arg(path));
        return false;
    }
    if ((st.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0) {
        setError(error, errnoText(QStringLiteral("cannot protect"), path));
        return false;
    }
    return true;
}

mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The mode a replacement gets: the target's own, or the default for a new file.
mode_t modeFor(const QByteArray &target)
{
    struct stat st {};
    if (::stat(target.constData(), &st) == 0)
        return st.st_mode & 07777;
    return newFileMode();
}

// The file a replacement of `target` lands on: symbolic links are followed, link to link, to the
// file they name (which need not exist yet), so that a link stays a link and its file changes.
std::optional<QByteArray> landingNative(const QString &target, QString *error)
{
    QByteArray path = QFile::encodeName(target);
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        QByteArray named(qsizetype(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, Qt::Uninitialized);
        const ssize_t n = ::readlink(path.constData(), named.data(), size_t(named.size()));
        if (n < 0 || n >= named.size()) {
            setError(error, errnoText(QStringLiteral("cannot follow"), QFile::decodeName(path)));
            return std::nullopt;
        }
        named.truncate(n);
        if (named.startsWith('/'))
            path = named;
        else {
            const qsizetype slash = path.lastIndexOf('/');
            path = (slash < 0 ? QByteArray() : path.left(slash + 1)) + named;
        }
    }
    errno = ELOOP;
    setError(error, errnoText(QStringLiteral("cannot follow"), target));
    return std::nullopt;
}

QByteArray siblingTemp(const QByteArray &target)
{
    const qsizetype slash = target.lastIndexOf('/');
    return target.left(slash + 1) + '.' + target.mid(slash + 1) + '.' + uuid().toLatin1() + ".tmp";
}

bool writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Writes a new file next to `target` (already followed to where it lands) with the target's
// mode, flushes it to disk, then renames it into place.
bool writeAndRename(const QByteArray &target, const QByteArray &bytes, QString *error)
{
    const QByteArray temp = siblingTemp(target);
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        setError(error, errnoText(QStringLiteral("cannot create"), QFile::decodeName(temp)));
        return false;
    }
    const bool ok = writeAll(fd, bytes.constData(), bytes.size()) && ::fchmod(fd, modeFor(target)) == 0
                    && ::fsync(fd) == 0;
    const int savedErrno = errno;
    ::close(fd);
    if (!ok || ::rename(temp.constData(), target.constData()) != 0) {
        if (ok)
            setError(error, errnoText(QStringLiteral("cannot replace"), QFile::decodeName(target)));
        else {
            errno = savedErrno;
            setError(error, errnoText(QStringLiteral("cannot write"), QFile::decodeName(temp)));
        }
        ::unlink(temp.constData());
        return false;
    }
    return true;
}

// Flushes a finished file to disk and gives it the target's mode.
bool prepare(const QByteArray &source, const QByteArray &target)
{
    const int fd = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fchmod(fd, modeFor(target)) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

int removeEntry(const char *path, const struct stat *, int flag, struct FTW *)
{
    return flag == FTW_DP ? ::rmdir(path) : ::unlink(path);
}

} // namespace

namespace Files {

std::optional<QString> privateRoot(QString *error)
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty()) {
        setError(error, QStringLiteral("no runtime or cache folder"));
        return std::nullopt;
    }
    QDir().mkpath(base);
    const QString root = base + QStringLiteral("/lorewick-") + QString::number(::getuid());
    if (!ensurePrivateFolder(root, error))
        return std::nullopt;
    return root;
}

std::optional<QString> landing(const QString &target, QString *error)
{
    const std::optional<QByteArray> landed = landingNative(target, error);
    return landed ? std::optional<QString>(QFile::decodeName(*landed)) : std::nullopt;
}

bool writeNewPrivate(const QString &path, const QByteArray &bytes, QString *error)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        setError(error, errnoText(QStringLiteral("cannot create"), path));
        return false;
    }
    const bool ok = writeAll(fd, bytes.constData(), bytes.size()) && ::fsync(fd) == 0;
    if (!ok)
        setError(error, errnoText(QStringLiteral("cannot write"), path));
    ::close(fd);
    if (!ok)
        ::unlink(native.constData());
    return ok;
}

bool replaceAtomically(const QString &target, const QByteArray &bytes, QString *error)
{
    const std::optional<QByteArray> landed = landingNative(target, error);
    return landed && writeAndRename(*landed, bytes, error);
}

bool replaceWithFile(const QString &target, const QString &source, QString *error)
{
    const std::optional<QByteArray> landed = landingNative(target, error);
    if (!landed)
        return false;
    const QByteArray nativeSource = QFile::encodeName(source);
    if (!prepare(nativeSource, *landed)) {
        setError(error, errnoText(QStringLiteral("cannot prepare"), source));
        return false;
    }
    if (::rename(nativeSource.constData(), landed->constData()) == 0)
        return true;
    if (errno != EXDEV) {
        setError(error, errnoText(QStringLiteral("cannot replace"), target));
        return false;
    }
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("cannot read %1").arg(source));
        return false;
    }
    if (!writeAndRename(*landed, in.readAll(), error))
        return false;
    in.close();
    QFile::remove(source);
    return true;
}

bool removeTree(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(native.constData()) == 0;
    return ::nftw(native.constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

QByteArray sha256Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

std::optional<QByteArray> sha256HexOfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(chunk.data(), chunk.size());
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        hash.addData(QByteArrayView(chunk.constData(), n));
    }
    return hash.result().toHex();
}

} // namespace Files

std::optional<PrivateTempDir> PrivateTempDir::create(QString *error)
{
    const auto root = Files::privateRoot(error);
    if (!root)
        return std::nullopt;
    return createIn(*root, error);
}

std::optional<PrivateTempDir> PrivateTempDir::createIn(const QString &base, QString *error)
{
    const QString path = base + QStringLiteral("/tmp-") + uuid();
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0) {
        setError(error, errnoText(QStringLiteral("cannot create"), path));
        return std::nullopt;
    }
    return PrivateTempDir(path);
}

PrivateTempDir::PrivateTempDir(PrivateTempDir &&other) noexcept : m_path(std::exchange(other.m_path, QString())) {}

PrivateTempDir &PrivateTempDir::operator=(PrivateTempDir &&other) noexcept
{
    if (this != &other) {
        if (!m_path.isEmpty())
            Files::removeTree(m_path);
        m_path = std::exchange(other.m_path, QString());
    }
    return *this;
}

PrivateTempDir::~PrivateTempDir()
{
    if (!m_path.isEmpty())
        Files::removeTree(m_path);
}

QString PrivateTempDir::filePath(const QString &name) const
{
    return m_path + QLatin1Char('/') + name;
}
