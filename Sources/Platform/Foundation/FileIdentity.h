#pragma once
// What a file is on disk, to tell later whether another program changed it: the device and inode
// (a save by rename makes a new one), the size, the modification time and a digest of the bytes.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <future>
#include <optional>

namespace Files {

struct Identity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modified = 0; // nanoseconds since the epoch
    // SHA-256 of the bytes, none when they could not be read to their end.
    std::shared_future<std::optional<QByteArray>> digest;

    // When the digest is read: at once, on a thread of its own (reading a large file takes long)
    // and waited for when it is first compared, or never (only sameStat() then tells).
    enum class Digest { now, later, none };
    // None when `path` names no regular file that can be read to its end.
    static std::optional<Identity> of(const QString &path, Digest when = Digest::now);
    // The file behind an open descriptor, read without moving its offset; none when unreadable.
    // With `later`, a file that cannot be read to its end compares unequal to every other.
    static std::optional<Identity> ofDescriptor(int fd, Digest when = Digest::now);

    // The same file holding the same bytes; false when either has no digest.
    bool operator==(const Identity &other) const;
    // What the file system tells without reading the file: the same inode, size and time.
    bool sameStat(const Identity &other) const
    {
        return sameFile(other) && size == other.size && modified == other.modified;
    }
    // The same inode: the file was changed in place, not replaced.
    bool sameFile(const Identity &other) const { return device == other.device && inode == other.inode; }
};

} // namespace Files
