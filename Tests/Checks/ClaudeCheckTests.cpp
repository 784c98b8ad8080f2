#include "Checks/ClaudeCheck.h"

#include "App/LaunchOptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

// The check replaces the scan's file: a launch in which that file is also the text PDF or a
// document to open is refused before anything starts.
TEST(ClaudeCheckLaunch, AScanThatIsTheTextPDFOrADocumentToOpenIsRefused)
{
    QTemporaryDir dir;
    const QString was = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    for (const char *name : {"scan.pdf", "text.pdf", "paper.pdf"}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(::symlink("text.pdf", "link.pdf"), 0);
    struct Case {
        QStringList arguments;
        bool refused;
    };
    const QList<Case> cases = {
        {{"--claude-check", "c.txt", "--claude-scan", "scan.pdf", "--claude-text", "text.pdf", "paper.pdf"}, false},
        {{"--claude-check", "c.txt", "--claude-scan", "text.pdf", "--claude-text", "./text.pdf", "paper.pdf"}, true},
        {{"--claude-check", "c.txt", "--claude-scan", "link.pdf", "--claude-text", "text.pdf", "paper.pdf"}, true},
        {{"--claude-check", "c.txt", "--claude-scan", "paper.pdf", "--claude-text", "text.pdf", "./paper.pdf"}, true},
        {{"--claude-check", "c.txt", "--claude-scan", "scan.pdf", "paper.pdf", "../" + QDir(dir.path()).dirName() + "/scan.pdf"}, true},
        // Without the check nothing is replaced.
        {{"--claude-scan", "text.pdf", "--claude-text", "text.pdf", "paper.pdf"}, false},
        {{"--claude-check", "c.txt", "paper.pdf"}, false},
    };
    for (const Case &c : cases) {
        const LaunchOptions options = LaunchArguments::parse(c.arguments);
        EXPECT_EQ(ClaudeCheck::launchRefusal(options, LaunchArguments::pdfPaths(c.arguments)).has_value(), c.refused)
            << c.arguments.join(u' ').toStdString();
    }
    QDir::setCurrent(was);
}
