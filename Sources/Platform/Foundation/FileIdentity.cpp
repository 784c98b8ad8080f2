#include <Foundation/FileIdentity.h>

#include <Foundation/Files.h>

#include <QCryptographicHash>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::optional<QByteArray> digestOf(int fd)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, chunk.data(), size_t(chunk.size()), at);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        hash.addData(QByteArrayView(chunk.constData(), n));
        at += n;
    }
    return hash.result();
}

} // namespace

std::optional<Files::Identity> Files::Identity::of(const QString &path, Digest when)
{
    const int fd = openRegular(path);
    if (fd < 0)
        return std::nullopt;
    std::optional<Identity> out = ofDescriptor(fd, when);
    ::close(fd);
    return out;
}

std::optional<Files::Identity> Files::Identity::ofDescriptor(int fd, Digest when)
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    Identity out;
    out.device = quint64(st.st_dev);
    out.inode = quint64(st.st_ino);
    out.size = qint64(st.st_size);
    out.modified = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    if (when == Digest::none)
        return out;
    if (when == Digest::later) {
        // A descriptor of its own, so that the caller may close theirs meanwhile.
        const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (own < 0)
            return std::nullopt;
        out.digest = std::async(std::launch::async, [own] {
                         std::optional<QByteArray> digest = digestOf(own);
                         ::close(own);
                         return digest;
                     }).share();
        return out;
    }
    std::optional<QByteArray> digest = digestOf(fd);
    if (!digest)
        return std::nullopt;
    std::promise<std::optional<QByteArray>> read;
    read.set_value(std::move(digest));
    out.digest = read.get_future().share();
    return out;
}

bool Files::Identity::operator==(const Identity &other) const
{
    if (!sameStat(other) || !digest.valid() || !other.digest.valid())
        return false;
    const std::optional<QByteArray> &mine = digest.get();
    return mine && mine == other.digest.get();
}
