#pragma once
// Composed books kept on disk, one file per book named by a SHA-256 key of the PDF and of what
// shaped the book, bounded in size and emptied least recently used first.

#include <TavixCore/ComposedBook.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

class BookCache {
public:
    // The layout number of the file body; folded into every key too.
    static constexpr int format = 6;
    static constexpr qint64 defaultLimit = 314572800; // 300 MiB
    static constexpr double worthKeepingSeconds = 0.5;
    static constexpr const char *keepKey = "read.keepBooks";

    struct Entry {
        QString file;
        qint64 size = 0;
        QDateTime opened; // the modification date: the clock of last use
    };

    // No folder: every lookup misses and every store does nothing.
    explicit BookCache(const std::optional<QString> &folder, qint64 limit = defaultLimit);

    // The application's cache: "off" gives none, another launch value is the folder; otherwise
    // "Books" in the user's cache folder for Lorewick.
    static BookCache standard(const std::optional<QString> &launchOption);

    const std::optional<QString> &folder() const { return m_folder; }
    qint64 limit() const { return m_limit; }

    // The key of a PDF file, from its bytes read in a stream; nothing when it cannot be read whole.
    static std::optional<QString> key(const QString &pdf, const QString &settings, const QString &build,
                                      const QString &system);

    std::optional<ComposedBook> book(const QString &key) const;
    void keep(const ComposedBook &book, const QString &key) const;
    void clear() const;
    qint64 size() const;

    static bool enabled(const std::optional<QString> &launchOption, const std::optional<bool> &setting);
    static bool worthKeeping(double took, bool stalled);

    // The whole file body of a book, and a book back from one (its pictures copied out); nothing
    // when a check fails.
    static std::optional<QByteArray> write(const ComposedBook &book);
    static std::optional<ComposedBook> read(const QByteArray &bytes);

    // The file of a key: only 64 hexadecimal digits name one.
    std::optional<QString> file(const QString &key) const;
    // The book files of the folder, newest first.
    QList<Entry> entries() const;
    void trim() const;

    // A book file's name: 64 hexadecimal digits and ".tavixbook".
    static bool isBookFileName(const QString &name);

private:
    // With a mapping, the pictures are views of `bytes`, which the mapping keeps, and the book holds it.
    static std::optional<ComposedBook> decode(QByteArrayView bytes, const std::shared_ptr<const void> &mapping);

    std::optional<QString> m_folder;
    qint64 m_limit;
};
