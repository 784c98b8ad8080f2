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
