/*
 * Runs Bench::removeReport on real files in temporary folders and checks that a file or a link at
 * the report's path goes while a folder stays. A table gives each case its own way to set the path
 * up, and one loop makes the call and compares what is left, including what a link pointed to.
 */
#include "Checks/Bench.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(Bench, AnEarlierReportIsRemovedButNeverAFolder)
{
    struct Case {
        const char *name;
        // ASSERT_TRUE returns from the lambda only, so these must return void, and a failed setup
        // is recorded while the case goes on.
        std::function<void(const QString &path, const QString &dir)> make;
        bool stays;
    };
    const QList<Case> cases = {
        {"a file goes", [](const QString &path, const QString &) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("junk\n");
         }, false},
        {"a link goes, not what it names", [](const QString &path, const QString &dir) {
             QFile target(dir + "/target.txt");
             ASSERT_TRUE(target.open(QIODevice::WriteOnly));
             ASSERT_TRUE(QFile::link(dir + "/target.txt", path));
         }, false},
        {"a link to a folder goes", [](const QString &path, const QString &dir) {
             ASSERT_TRUE(QDir(dir).mkdir("folder"));
             ASSERT_TRUE(QFile::link(dir + "/folder", path));
         }, false},
        {"a folder stays, with what it holds", [](const QString &path, const QString &) {
             ASSERT_TRUE(QDir().mkpath(path + "/inside"));
         }, true},
        {"nothing there is no fault", [](const QString &, const QString &) {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case: the checks on target.txt and folder below apply only where
        // that case made them.
        QTemporaryDir dir;
        const QString path = dir.filePath("b.txt");
        c.make(path, dir.path());
        Bench::removeReport(path);
        // exists() follows links and is false for a dangling one, so isSymLink() is needed to
        // notice a link that was left behind.
        EXPECT_EQ(QFileInfo(path).exists() || QFileInfo(path).isSymLink(), c.stays);
        if (c.stays)
            EXPECT_TRUE(QFileInfo::exists(path + "/inside"));
        if (QFileInfo::exists(dir.filePath("target.txt")))
            EXPECT_TRUE(QFileInfo(dir.filePath("target.txt")).isFile());
        if (QFileInfo::exists(dir.filePath("folder")))
            EXPECT_TRUE(QFileInfo(dir.filePath("folder")).isDir());
    }
}
