#include <TavixCore/BookCache.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <Foundation/Files.h>

#include <algorithm>

namespace {

bool isHexKey(QStringView key)
{
    if (key.size() != 64)
        return false;
    return std::all_of(key.begin(), key.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
    });
}

// A book file mapped into memory, kept open for as long as a book's pictures are views of it.
struct MappedFile {
    QFile file;
    QByteArrayView bytes;
    explicit MappedFile(const QString &path) : file(path) {}
};

// Nothing when the file cannot be opened or mapped (an empty file maps to no bytes).
std::shared_ptr<const MappedFile> mapped(const QString &path)
{
    auto mapping = std::make_shared<MappedFile>(path);
    if (!mapping->file.open(QIODevice::ReadOnly))
        return nullptr;
    const qint64 size = mapping->file.size();
    if (size > 0) {
        const uchar *data = mapping->file.map(0, size);
        if (!data)
            return nullptr;
        mapping->bytes = QByteArrayView(data, size);
    }
    return mapping;
}

} // namespace

BookCache::BookCache(const std::optional<QString> &folder, qint64 limit) : m_folder(folder), m_limit(limit) {}

BookCache BookCache::standard(const std::optional<QString> &launchOption)
{
    if (launchOption) {
        if (*launchOption == u"off")
            return BookCache(std::nullopt);
        return BookCache(*launchOption);
    }
    const QStringList caches = QStandardPaths::standardLocations(QStandardPaths::GenericCacheLocation);
    if (caches.isEmpty())
        return BookCache(std::nullopt);
    return BookCache(QDir(caches.first()).filePath(u"Lorewick/Books"_qs));
}

std::optional<QString> BookCache::key(const QString &pdf, const QString &settings, const QString &build,
                                      const QString &system)
{
    // Streamed, never mapped: a PDF shortened by another program while we read must not fault.
    QFile file(pdf);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        hash.addData(QByteArrayView(buffer.constData(), n));
    }
    for (const QString &part : {QString::number(format), QFileInfo(pdf).fileName(), settings, build, system}) {
        hash.addData(QByteArrayView("\0", 1));
        hash.addData(part.toUtf8());
    }
    return QString::fromLatin1(hash.result().toHex());
}

bool BookCache::isBookFileName(const QString &name)
{
    static const QString extension = u".tavixbook"_qs;
    return name.endsWith(extension) && isHexKey(QStringView(name).chopped(extension.size()));
}

std::optional<QString> BookCache::file(const QString &key) const
{
    if (!m_folder || !isHexKey(key))
        return std::nullopt;
    return QDir(*m_folder).filePath(key + u".tavixbook"_qs);
}

std::optional<ComposedBook> BookCache::book(const QString &key) const
{
    const std::optional<QString> path = file(key);
    if (!path)
        return std::nullopt;
    const std::shared_ptr<const MappedFile> mapping = mapped(*path);
    if (!mapping)
        return std::nullopt; // unreadable: left where it is
    std::optional<ComposedBook> decoded = decode(mapping->bytes, mapping);
    if (!decoded) {
        QFile::remove(*path);
        return std::nullopt;
    }
    QFile touched(*path);
    if (touched.open(QIODevice::ReadWrite))
        touched.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
    return decoded;
}

void BookCache::keep(const ComposedBook &book, const QString &key) const
{
    const std::optional<QString> path = file(key);
    if (!path)
        return;
    const std::optional<QByteArray> bytes = write(book);
    if (!bytes)
        return;
    QDir().mkpath(*m_folder);
    if (!Files::replaceAtomically(*path, *bytes))
        return;
    trim();
}

QList<BookCache::Entry> BookCache::entries() const
{
    QList<Entry> out;
    if (!m_folder)
        return out;
    const QFileInfoList items = QDir(*m_folder).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo &info : items) {
        // Only our own files: a folder given on the command line may hold anything else.
        if (!isBookFileName(info.fileName()) || info.isSymLink())
            continue;
        QDateTime opened = info.lastModified();
        if (!opened.isValid())
            opened = QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::min() / 2);
        out.append({info.filePath(), info.size(), opened});
    }
    std::stable_sort(out.begin(), out.end(), [](const Entry &a, const Entry &b) { return a.opened > b.opened; });
    return out;
}

void BookCache::trim() const
{
    qint64 total = 0;
    for (const Entry &entry : entries()) {
        total += entry.size;
        if (total > m_limit)
            QFile::remove(entry.file);
    }
}

void BookCache::clear() const
{
    for (const Entry &entry : entries())
        QFile::remove(entry.file);
}

qint64 BookCache::size() const
{
    qint64 total = 0;
    for (const Entry &entry : entries())
        total += entry.size;
    return total;
}

bool BookCache::enabled(const std::optional<QString> &launchOption, const std::optional<bool> &setting)
{
    if (launchOption)
        return *launchOption != u"off";
    return setting.value_or(true);
}

bool BookCache::worthKeeping(double took, bool stalled) { return took > worthKeepingSeconds && !stalled; }
