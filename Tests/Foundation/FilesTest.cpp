#include <Foundation/FileIdentity.h>
#include <Foundation/Files.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

TEST(Files, NamesKeepTheirBytesThroughText)
{
    struct Case {
        QByteArray bytes;
        QString text;
    };
    // Hexadecimal escapes, since lone surrogates are no characters a literal may name.
    const QList<Case> cases = {
        {"plain.pdf", u"plain.pdf"_qs},
        {"caf\xc3\xa9.pdf", u"caf\u00e9.pdf"_qs},
        {"z\xf0\x9f\x98\x80.pdf", u"z\U0001F600.pdf"_qs},
        {"latin1-\xe9t\xe9.pdf", u"latin1-\xdce9t\xdce9.pdf"_qs},
        // A cut sequence, an overlong slash, an encoded surrogate and a stray continuation byte.
        {"a\xc3", u"a\xdcc3"_qs},
        {"\xc0\xaf", u"\xdcc0\xdcaf"_qs},
        {"\xed\xa0\x80", u"\xdced\xdca0\xdc80"_qs},
        {"\x80x\xff", u"\xdc80x\xdcff"_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        EXPECT_EQ(Files::decodeName(c.bytes), c.text);
        EXPECT_EQ(Files::encodeName(c.text), c.bytes);
    }
    // A character above U+FFFF whose low half looks like an escaped byte stays that character.
    EXPECT_EQ(Files::encodeName(u"\U0001F4E9"_qs), QByteArray("\xf0\x9f\x93\xa9"));
}

// Names whose bytes are not UTF-8 are found and resolved with their bytes kept.
TEST(Files, IsFileAndResolvedKeepEveryName)
{
    QTemporaryDir dir;
    const QString base = QFileInfo(dir.path()).canonicalFilePath();
    const QString odd = base + u"/caf"_qs + Files::decodeName("\xe9") + u".pdf"_qs;
    ASSERT_TRUE(Files::replaceAtomically(odd, "x"));
    const QString link = base + u"/link.pdf"_qs;
    ASSERT_EQ(::symlink(Files::encodeName(odd).constData(), QFile::encodeName(link).constData()), 0);
    QDir().mkpath(base + u"/sub"_qs);

    struct Case {
        QString path;
        bool isFile;
        QString resolved;
    };
    const QList<Case> cases = {
        {odd, true, odd},
        {link, true, odd},
        {base + u"/sub/../link.pdf"_qs, true, odd},
        {base + u"/sub"_qs, false, base + u"/sub"_qs},
        {base + u"/sub/new "_qs + Files::decodeName("\xe8") + u".pdf"_qs, false,
         base + u"/sub/new "_qs + Files::decodeName("\xe8") + u".pdf"_qs},
        {base + u"/gone/../x.pdf"_qs, false, base + u"/x.pdf"_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Files::encodeName(c.path).toStdString());
        EXPECT_EQ(Files::isFile(c.path), c.isFile);
        EXPECT_EQ(Files::resolved(c.path), c.resolved);
    }
}

TEST(Files, OnlyRegularFilesOpenForReading)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"file"_qs), fifo = dir.filePath(u"fifo"_qs), link = dir.filePath(u"link"_qs);
    writeFile(file, "bytes");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(file, link));
    for (const QString &path : {file, link}) {
        const int fd = Files::openRegular(path);
        EXPECT_GE(fd, 0);
        char head[5] = {};
        EXPECT_EQ(::read(fd, head, 5), 5);
        EXPECT_EQ(QByteArray(head, 5), QByteArray("bytes"));
        ::close(fd);
    }
    for (const QString &path : {fifo, dir.path(), dir.filePath(u"missing"_qs), u"/dev/null"_qs})
        EXPECT_EQ(Files::openRegular(path), -1) << path.toStdString();
}

// A writer killed before its rename (here by the file-size limit, part way through its bytes)
// leaves nothing beside the target, and the target as it was.
TEST(Files, AKilledWriterLeavesNoTemporaryFile)
{
    QTemporaryDir dir;
    const int probe = ::open(QFile::encodeName(dir.path()).constData(), O_TMPFILE | O_WRONLY, 0600);
    if (probe < 0)
        GTEST_SKIP() << "no unnamed files on this file system: the next write removes what is left";
    ::close(probe);
    const QString target = dir.filePath(u"paper.pdf"_qs);
    writeFile(target, "old");
    const QByteArray bytes(1 << 20, 'x');
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit size{64 * 1024, 64 * 1024}, core{0, 0};
        ::setrlimit(RLIMIT_CORE, &core);
        ::setrlimit(RLIMIT_FSIZE, &size);
        Files::replaceAtomically(target, bytes);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was not stopped; status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{u"paper.pdf"_qs});
    EXPECT_EQ(contents(target), QByteArray("old"));
}

// A write that fails part way (here the file-size limit, with its signal ignored, stands for a full
// disk) is told with the name the caller gave, never the temporary file's.
TEST(Files, AFailedWriteNamesTheTarget)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(u"paper.pdf"_qs);
    writeFile(target, "old");
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipe[0]);
        const rlimit size{64 * 1024, 64 * 1024};
        ::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &size);
        QString error;
        Files::replaceAtomically(target, QByteArray(1 << 20, 'x'), &error);
        const QByteArray said = error.toUtf8();
        (void)::write(pipe[1], said.constData(), size_t(said.size()));
        ::_exit(0);
    }
    ::close(pipe[1]);
    QByteArray said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, n);
    ::close(pipe[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(QString::fromUtf8(said), u"cannot write "_qs + target + u": "_qs + QString::fromLocal8Bit(std::strerror(EFBIG)));
    EXPECT_EQ(contents(target), QByteArray("old"));
}

// What a writer killed between naming its file and renaming it left is removed by the next write
// of the same target: only our own name pattern, only regular files, only from before this run.
TEST(Files, TemporaryFilesOfEarlierRunsAreRemoved)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(u"elsewhere"_qs);
    const QString target = dir.filePath(u"paper.pdf"_qs);
    const QString outside = dir.filePath(u"elsewhere/kept"_qs);
    writeFile(target, "old");
    writeFile(outside, "not ours");
    const QString id = u"0f8c2a8e-6c1b-4f7e-9a51-3d2b7c4e5f60"_qs;
    const QString stale = u".paper.pdf."_qs + id + u".tmp"_qs;
    const QStringList kept = {
        u".paper.pdf.not-a-uuid.tmp"_qs,     // not our pattern
        u".other.pdf."_qs + id + u".tmp"_qs, // another target's
        u".paper.pdf.1f8c2a8e-6c1b-4f7e-9a51-3d2b7c4e5f60.tmp"_qs, // written during this run
    };
    const QString link = u".paper.pdf.2f8c2a8e-6c1b-4f7e-9a51-3d2b7c4e5f60.tmp"_qs; // a link, never followed
    for (const QString &name : QStringList{stale} + kept)
        writeFile(dir.filePath(name), "left over");
    ASSERT_TRUE(QFile::link(outside, dir.filePath(link)));
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    for (const QString &name : {stale, link, kept[0], kept[1]})
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(dir.filePath(name)).constData(), old, AT_SYMLINK_NOFOLLOW),
                  0);

    ASSERT_TRUE(Files::replaceAtomically(target, "new"));
    QStringList expected = kept + QStringList{link, u"paper.pdf"_qs, u"elsewhere"_qs};
    QStringList found = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    expected.sort();
    found.sort();
    EXPECT_EQ(found, expected);
    EXPECT_EQ(contents(outside), QByteArray("not ours"));
    EXPECT_EQ(contents(target), QByteArray("new"));
}

// What another program does to a file, and whether the identity tells it.
TEST(FileIdentity, TellsChangesInPlaceFromReplacementsAndNoChange)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.pdf"));
    // Written over in place, its modification time put back.
    const auto rewriteKeepingTime = [&](const QByteArray &bytes) {
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        writeFile(path, bytes);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
    };
    struct Case {
        const char *name;
        std::function<void()> change;
        bool sameFile; // the same inode afterwards
        bool sameStat; // the same inode, size and time
        bool same;     // nothing told apart
    };
    const QList<Case> cases = {
        {"nothing", [] {}, true, true, true},
        {"read", [&] { contents(path); }, true, true, true},
        {"same bytes, same time", [&] { rewriteKeepingTime("12345678"); }, true, true, true},
        {"other bytes, same size and time", [&] { rewriteKeepingTime("87654321"); }, true, true, false},
        {"truncated", [&] { ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 3), 0); }, true, false, false},
        {"replaced by rename", [&] {
             writeFile(path + ".new", "12345678");
             ASSERT_EQ(::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()), 0);
         }, false, false, false},
    };
    using Digest = Files::Identity::Digest;
    for (const Digest when : {Digest::now, Digest::later})
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (when == Digest::later ? ", digest read later" : ""));
            QFile::remove(path);
            writeFile(path, "12345678");
            // The digest read later is of the bytes as they were when the identity was taken.
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
            const std::optional<Files::Identity> before = Files::Identity::ofDescriptor(fd, when);
            ASSERT_TRUE(before);
            if (when == Digest::later)
                before->digest.wait();
            c.change();
            const std::optional<Files::Identity> after = Files::Identity::of(path);
            ASSERT_TRUE(after);
            EXPECT_EQ(after->sameFile(*before), c.sameFile);
            EXPECT_EQ(after->sameStat(*before), c.sameStat);
            EXPECT_EQ(*after == *before, c.same);
            EXPECT_FALSE(*Files::Identity::of(path, Digest::none) == *after) << "without a digest nothing is the same";
            ::close(fd);
        }
    QFile::remove(path);
    EXPECT_FALSE(Files::Identity::of(path));
    EXPECT_FALSE(Files::Identity::of(dir.path()));
}

namespace {

// Sets a file's or folder's times to `seconds` ago.
void age(const QString &path, int seconds)
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    now.tv_sec -= seconds;
    const timespec times[2] = {now, now};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0) << path.toStdString();
}

} // namespace

TEST(Files, TheSweepAtStartRemovesWhatEndedRunsLeftAndKeepsWhatRunsStillGoingMade)
{
    // A runtime folder of this test's own.
    QTemporaryDir runtime;
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const std::optional<QString> root = Files::privateRoot();
    ASSERT_TRUE(root);
    const QDir folder(*root);
    ASSERT_TRUE(folder.mkpath(u"tavix-undo"_qs) && folder.mkpath(u"tmp-1b4e28ba-2fa1-11d2-883f-0016d3cca427"_qs));
    writeFile(folder.filePath(u"tmp-1b4e28ba-2fa1-11d2-883f-0016d3cca427/base.pdf"_qs), "x");

    const struct {
        const char *path;
        int age;             // seconds
        bool keptOnceAlone;  // after the other run has ended too
    } entries[] = {
        {"tavix-undo/old.pdf", 3600, false},
        {"tavix-undo/new.pdf", 0, true},
        {"tavix-base-1.pdf", 3600, false},
        {"tmp-1b4e28ba-2fa1-11d2-883f-0016d3cca427", 3600, false},
        {"tmp-6fa459ea-ee8a-3ca4-894e-db77e160355e", 0, true},
        {"tavix-undo", 3600, true}, // shared: only its files go
    };
    for (const auto &e : entries) {
        const QString path = folder.filePath(QString::fromLatin1(e.path));
        if (!QFileInfo::exists(path)) {
            if (QString::fromLatin1(e.path).startsWith(u"tmp-"_qs))
                ASSERT_TRUE(folder.mkpath(path));
            else
                writeFile(path, "x");
        }
    }
    for (const auto &e : entries)
        age(folder.filePath(QString::fromLatin1(e.path)), e.age);

    // A run that began two hours ago and goes on, and one that ended without tidying up.
    writeFile(folder.filePath(u"run-other"_qs), {});
    const int other = ::open(QFile::encodeName(folder.filePath(u"run-other"_qs)).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    age(folder.filePath(u"run-other"_qs), 7200);
    writeFile(folder.filePath(u"run-ended"_qs), {});
    age(folder.filePath(u"run-ended"_qs), 10000);

    const auto exists = [&](const char *path) { return QFileInfo::exists(folder.filePath(QString::fromLatin1(path))); };
    const auto marks = [&] { return folder.entryList({u"run-*"_qs}, QDir::Files).size(); };
    Files::sweepPrivateRoot();
    for (const auto &e : entries)
        EXPECT_TRUE(exists(e.path)) << e.path << " while a run of two hours ago goes on";
    EXPECT_FALSE(exists("run-ended"));
    EXPECT_EQ(marks(), 2); // this run's and the other's

    ::close(other);
    Files::sweepPrivateRoot();
    for (const auto &e : entries)
        EXPECT_EQ(exists(e.path), e.keptOnceAlone) << e.path;
    EXPECT_EQ(marks(), 1);
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
}
