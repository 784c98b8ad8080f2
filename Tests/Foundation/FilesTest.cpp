#include <Foundation/Files.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t modeOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(Files, AtomicReplacementKeepsPermissionsAndLeavesNoTemporaries)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(u"paper.pdf"_qs);
    writeFile(target, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);

    QString error;
    ASSERT_TRUE(Files::replaceAtomically(target, "new bytes", &error)) << error.toStdString();
    EXPECT_EQ(contents(target), QByteArray("new bytes"));
    EXPECT_EQ(modeOf(target), mode_t(0640));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"paper.pdf"_qs});

    const QString prepared = dir.filePath(u"prepared"_qs);
    writeFile(prepared, "from a file");
    ASSERT_TRUE(Files::replaceWithFile(target, prepared, &error)) << error.toStdString();
    EXPECT_EQ(contents(target), QByteArray("from a file"));
    EXPECT_EQ(modeOf(target), mode_t(0640));
    EXPECT_FALSE(QFile::exists(prepared));
}

TEST(Files, ReplacingThroughASymbolicLinkReplacesTheFileItNames)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(u"real"_qs);
    const QString file = dir.filePath(u"real/paper.pdf"_qs);
    writeFile(file, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);
    // An absolute link, a relative one that leads through a folder, and a link to that link.
    ASSERT_EQ(::symlink(QFile::encodeName(file).constData(), QFile::encodeName(dir.filePath(u"absolute"_qs)).constData()), 0);
    ASSERT_EQ(::symlink("real/paper.pdf", QFile::encodeName(dir.filePath(u"relative"_qs)).constData()), 0);
    ASSERT_EQ(::symlink("relative", QFile::encodeName(dir.filePath(u"chained"_qs)).constData()), 0);

    QString error;
    for (const char *link : {"absolute", "relative", "chained"}) {
        SCOPED_TRACE(link);
        const QString path = dir.filePath(QString::fromLatin1(link));
        const QByteArray bytes = QByteArray("bytes through ") + link;
        ASSERT_TRUE(Files::replaceAtomically(path, bytes, &error)) << error.toStdString();
        EXPECT_TRUE(QFileInfo(path).isSymLink());
        EXPECT_EQ(contents(file), bytes);
        EXPECT_EQ(modeOf(file), mode_t(0640));

        const QString prepared = dir.filePath(u"prepared"_qs);
        writeFile(prepared, bytes + " from a file");
        ASSERT_TRUE(Files::replaceWithFile(path, prepared, &error)) << error.toStdString();
        EXPECT_TRUE(QFileInfo(path).isSymLink());
        EXPECT_EQ(contents(file), bytes + " from a file");
        EXPECT_EQ(modeOf(file), mode_t(0640));
    }
    EXPECT_EQ(QDir(dir.filePath(u"real"_qs)).entryList(QDir::Files | QDir::Hidden), QStringList{u"paper.pdf"_qs});
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
              (QStringList{u"absolute"_qs, u"chained"_qs, u"relative"_qs}));

    // A link to a file not there yet makes that file; a loop of links is refused.
    const QString dangling = dir.filePath(u"dangling"_qs);
    ASSERT_EQ(::symlink("real/new.txt", QFile::encodeName(dangling).constData()), 0);
    ASSERT_TRUE(Files::replaceAtomically(dangling, "new", &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    EXPECT_EQ(contents(dir.filePath(u"real/new.txt"_qs)), QByteArray("new"));
    ASSERT_EQ(::symlink("loop-b", QFile::encodeName(dir.filePath(u"loop-a"_qs)).constData()), 0);
    ASSERT_EQ(::symlink("loop-a", QFile::encodeName(dir.filePath(u"loop-b"_qs)).constData()), 0);
    EXPECT_FALSE(Files::replaceAtomically(dir.filePath(u"loop-a"_qs), "x", &error));
    EXPECT_TRUE(QFileInfo(dir.filePath(u"loop-a"_qs)).isSymLink());
}

TEST(Files, NewPrivateFilesAndWhereALinkLands)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"new.pdf"_qs);
    QString error;
    ASSERT_TRUE(Files::writeNewPrivate(path, "first", &error)) << error.toStdString();
    EXPECT_EQ(modeOf(path), mode_t(0600));
    // Never over a file that is there already, nor through a link.
    EXPECT_FALSE(Files::writeNewPrivate(path, "second", &error));
    EXPECT_EQ(contents(path), QByteArray("first"));
    ASSERT_EQ(::symlink("elsewhere", QFile::encodeName(dir.filePath(u"link"_qs)).constData()), 0);
    EXPECT_FALSE(Files::writeNewPrivate(dir.filePath(u"link"_qs), "x", &error));
    EXPECT_FALSE(QFile::exists(dir.filePath(u"elsewhere"_qs)));

    EXPECT_EQ(Files::landing(path), path);
    EXPECT_EQ(Files::landing(dir.filePath(u"link"_qs)), dir.filePath(u"elsewhere"_qs));
    ASSERT_EQ(::symlink("link", QFile::encodeName(dir.filePath(u"chained"_qs)).constData()), 0);
    EXPECT_EQ(Files::landing(dir.filePath(u"chained"_qs)), dir.filePath(u"elsewhere"_qs));
}

TEST(Files, AFailedReplacementLeavesTheTargetAlone)
{
    QString error;
    EXPECT_FALSE(Files::replaceAtomically(u"/nonexistent-folder/x.pdf"_qs, "x", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(Files, PrivateTempDirIsPrivateAndRemovedWithoutFollowingLinks)
{
    QTemporaryDir outside;
    const QString precious = outside.filePath(u"precious.txt"_qs);
    writeFile(precious, "keep me");

    QString path;
    {
        QString error;
        auto temp = PrivateTempDir::create(&error);
        ASSERT_TRUE(temp) << error.toStdString();
        path = temp->path();
        EXPECT_EQ(modeOf(path), mode_t(0700));
        EXPECT_EQ(modeOf(QFileInfo(path).absolutePath()), mode_t(0700));
        EXPECT_TRUE(QFileInfo(path).fileName().size() > 36); // carries a UUID
        QDir().mkpath(temp->filePath(u"sub"_qs));
        writeFile(temp->filePath(u"sub/file"_qs), "x");
        ASSERT_TRUE(QFile::link(outside.path(), temp->filePath(u"link"_qs)));

        auto moved = std::move(*temp); // moving keeps one owner
        EXPECT_EQ(moved.path(), path);
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(contents(precious), QByteArray("keep me"));
}

TEST(Files, Sha256OfBytesAndOfFiles)
{
    EXPECT_EQ(Files::sha256Hex("abc"), QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    QTemporaryDir dir;
    const QString path = dir.filePath(u"big"_qs);
    QByteArray big(3 * 1024 * 1024 + 17, 'z'); // crosses the read chunk size
    writeFile(path, big);
    EXPECT_EQ(Files::sha256HexOfFile(path), Files::sha256Hex(big));
    EXPECT_EQ(Files::sha256HexOfFile(dir.filePath(u"missing"_qs)), std::nullopt);
}
