#include "App/LaunchOptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace LaunchArguments;

namespace {

QString here(const QString &path) { return QDir::current().absoluteFilePath(path); }

} // namespace

TEST(LaunchSwitches, ReportPathsAreTakenAfterTheFirstOccurrenceAndNeverWhenLast)
{
    struct Case {
        QStringList arguments;
        std::optional<QString> report;
    };
    const QList<Case> cases = {
        {{"--qpdf-check", "r.txt", "a.pdf"}, here("r.txt")},
        {{"--qpdf-check", "one.txt", "--qpdf-check", "two.txt"}, here("one.txt")},
        {{"a.pdf", "--qpdf-check"}, std::nullopt},
        {{"--qpdf-check", "/abs/r.txt"}, "/abs/r.txt"},
        {{}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parse(c.arguments).qpdfCheck, c.report) << c.arguments.join(' ').toStdString();

    const LaunchOptions o = parse({"--original-check", "o", "--unlock-check", "u", "--ocr-check", "c", "--pages-check",
                                   "p", "--forms-check", "f", "--redact-check", "r", "--claude-check", "k",
                                   "--annotate-check"});
    EXPECT_EQ(o.originalCheck, here("o"));
    EXPECT_EQ(o.unlockCheck, here("u"));
    EXPECT_EQ(o.ocrCheck, here("c"));
    EXPECT_EQ(o.pagesCheck, here("p"));
    EXPECT_EQ(o.formsCheck, here("f"));
    EXPECT_EQ(o.redactCheck, here("r"));
    EXPECT_EQ(o.claudeCheck, here("k"));
    EXPECT_TRUE(o.annotateCheck);
    EXPECT_FALSE(parse({"--annotate-checks"}).annotateCheck);
}

TEST(LaunchSwitches, TheAnnotateCheckNamesEachDocumentToOpenOnceResolved)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("a.pdf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QFile::link(dir.filePath("a.pdf"), dir.filePath("link.PDF")));
    const QString a = QFileInfo(dir.filePath("a.pdf")).canonicalFilePath();
    const QString missing = QDir::cleanPath(dir.filePath("sub/../missing.pdf"));
    EXPECT_EQ(parse({"--annotate-check", dir.filePath("a.pdf"), dir.filePath("link.PDF"), "--report", dir.filePath("r.pdf"),
                     dir.filePath("sub/../missing.pdf"), dir.filePath("./a.pdf")})
                  .annotateDocuments,
              QStringList({a, missing}));
    EXPECT_TRUE(parse({dir.filePath("a.pdf")}).annotateDocuments.isEmpty());
}

TEST(LaunchSwitches, TheSearchCheckNeedsThreeValuesAndArmsBesidePdfs)
{
    struct Case {
        QStringList arguments;
        std::optional<LaunchOptions::SearchCheck> check;
        QStringList pdfs;
    };
    const QList<Case> cases = {
        {{"--search-check", "folder", "harbour log"}, std::nullopt, {}},
        {{"--search-check", "folder", "harbour"}, std::nullopt, {}},
        {{"--search-check", "folder", " two  words ", "r.txt"}, LaunchOptions::SearchCheck{here("folder"), " two  words ", here("r.txt")}, {}},
        {{"--search-check", "f", "q", "r.txt", "a.pdf"}, LaunchOptions::SearchCheck{here("f"), "q", here("r.txt")}, {"a.pdf"}},
        {{"a.pdf", "--search-check", "f", "q", "r.txt", "--search-check", "g", "p", "s.txt"},
         LaunchOptions::SearchCheck{here("f"), "q", here("r.txt")}, {"a.pdf"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(parse(c.arguments).searchCheck, c.check) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(pdfPaths(c.arguments), c.pdfs) << c.arguments.join(' ').toStdString();
    }
}

TEST(LaunchSwitches, WordsThemesAndDocuments)
{
    const QList<std::pair<QString, QStringList>> words = {
        {"a,,b", {"a", "b"}}, {" a", {" a"}}, {",a , b,", {"a ", " b"}}, {",,", {}}};
    for (const auto &[value, list] : words)
        EXPECT_EQ(parse({"--redact-words", value}).redactWords, list) << value.toStdString();
    EXPECT_EQ(parse({"--redact-words"}).redactWords, QStringList());

    EXPECT_EQ(parse({"--flip-theme", "nosuch"}).flipTheme, std::nullopt);
    EXPECT_EQ(parse({"--flip-theme", "Sepia"}).flipTheme, std::nullopt);
    EXPECT_EQ(parse({"--flip-theme", "dusk"}).flipTheme, PageTheme(PageTheme::dusk));
    EXPECT_TRUE(parse({"a.pdf", "--flip-mode"}).flipMode);

    // "X.PDF" opens; a donor opens in a window of its own; the assistant check's PDFs do not.
    EXPECT_EQ(pdfPaths({"X.PDF"}), QStringList{"X.PDF"});
    EXPECT_EQ(pdfPaths({"--qpdf-check", "r.txt", "--qpdf-donor", "d.pdf", "d.pdf", "a.pdf"}),
              QStringList({"d.pdf", "d.pdf", "a.pdf"}));
    EXPECT_EQ(pdfPaths({"--claude-check", "k.txt", "--claude-scan", "x.pdf", "--claude-text", "t.pdf", "a.pdf"}),
              QStringList{"a.pdf"});
    const LaunchOptions claude = parse({"--claude-scan", "x.pdf", "--claude-text", "t.pdf"});
    EXPECT_EQ(claude.claudeScan, here("x.pdf"));
    EXPECT_EQ(claude.claudeText, here("t.pdf"));
}
