#include "App/LaunchOptions.h"
#include "Checks/WindowChecks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Stand-ins that log "slot value" for every entry started, with the value's file name.
WindowChecks recording(QStringList &log)
{
    const auto name = [](const QString &path) { return QFileInfo(path).fileName(); };
    const auto report = [&log, name](const QString &slot) {
        return [&log, name, slot](const CheckWindow &, const QString &out) { log << slot + u' ' + name(out); };
    };
    WindowChecks c;
    c.originalCheck = report("original");
    c.unlockCheck = report("unlock");
    c.viewSwitches = [&log](const CheckWindow &, bool focus, std::optional<long long> page) {
        log << QStringLiteral("view %1 %2").arg(focus).arg(page.value_or(0));
    };
    c.annotateCheck = [&log, name](const CheckWindow &window) { log << "annotate " + name(window.file); };
    c.ocrCheck = report("ocr");
    c.pagesCheck = report("pages");
    c.qpdfCheck = [&log, name](const CheckWindow &window, const QString &out, const QString &donor) {
        log << "qpdf " + name(out) + u' ' + name(donor) + " in " + name(window.file);
    };
    c.formsCheck = report("forms");
    c.redactCheck = [&log, name](const CheckWindow &, const QString &out, const QStringList &words) {
        log << "redact " + name(out) + u' ' + words.join(u'|');
    };
    c.claudeCheck = report("claude");
    c.bench = report("bench");
    c.themeFlip = [&log](const CheckWindow &, PageTheme theme) { log << "themeFlip " + theme.rawValue(); };
    c.modeFlip = [&log](const CheckWindow &) { log << "modeFlip"; };
    c.windowStateReport = report("report");
    c.windowSnapshot = report("windowSnapshot");
    c.pageSnapshot = report("pageSnapshot");
    return c;
}

class StartOrder : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char *name : {"a.pdf", "d.pdf", "b.pdf"}) {
            QFile file(dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(QFile::link(dir.filePath("d.pdf"), dir.filePath("link.pdf")));
    }
    CheckWindow window(const QString &name) const { return CheckWindow{nullptr, nullptr, nullptr, dir.filePath(name)}; }
    LaunchOptions every(const QString &donor) const
    {
        LaunchOptions o = LaunchArguments::parse(
            {"--snapshot", "p.png", "--window-snapshot", "w.png", "--report", "s.txt", "--flip-mode", "--flip-theme",
             "sepia", "--bench", "b.txt", "--claude-check", "k.txt", "--redact-words", "a,,b", "--redact-check", "r.txt",
             "--forms-check", "f.txt", "--qpdf-check", "q.txt", "--pages-check", "p.txt", "--ocr-check", "c.txt",
             "--annotate-check", "--page", "2", "--focus", "--unlock-check", "u.txt", "--original-check", "o.txt"});
        o.qpdfDonor = dir.filePath(donor);
        o.annotateDocuments = {LaunchArguments::resolved(dir.filePath("a.pdf")), LaunchArguments::resolved(dir.filePath("b.pdf"))};
        return o;
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(StartOrder, TheFirstWindowStartsSixteenSlotsInOrderEachOnceAndEachNamedDocumentsWindowTheAnnotateCheck)
{
    QStringList log;
    const WindowChecks checks = recording(log);
    LaunchOptions options = every("d.pdf");
    checks.start(window("a.pdf"), options);
    EXPECT_EQ(log, QStringList({"original o.txt", "unlock u.txt", "view 1 2", "annotate a.pdf", "ocr c.txt",
                                "pages p.txt", "qpdf q.txt d.pdf in a.pdf", "forms f.txt", "redact r.txt a|b",
                                "claude k.txt", "bench b.txt", "themeFlip sepia", "modeFlip", "report s.txt",
                                "windowSnapshot w.png", "pageSnapshot p.png"}));
    // What stays for the run.
    EXPECT_TRUE(options.annotateCheck);
    EXPECT_EQ(options.qpdfDonor, dir.filePath("d.pdf"));
    EXPECT_EQ(options.redactWords, QStringList({"a", "b"}));

    // The second named document runs it too; a document not named, the first one reopened by an
    // edit and a window without a file do not.
    for (const auto &[next, expected] : {std::pair{"b.pdf", true}, {"d.pdf", false}, {"a.pdf", false}, {"b.pdf", false}, {"", false}}) {
        log.clear();
        checks.start(next[0] ? window(next) : CheckWindow{}, options);
        EXPECT_EQ(log, expected ? QStringList{QStringLiteral("annotate ") + next} : QStringList()) << next;
    }
    EXPECT_TRUE(options.annotateDocuments.isEmpty());
}

TEST_F(StartOrder, TheQpdfCheckRunsInTheFirstWindowThatIsNotTheDonorsAndNowhereWithoutOne)
{
    QStringList log;
    const WindowChecks checks = recording(log);
    const auto qpdfLines = [&log] {
        QStringList lines;
        for (const QString &line : log)
            if (line.startsWith(QLatin1String("qpdf")))
                lines << line;
        return lines;
    };
    // The donor named directly and through a link; its own window opens first, then the other.
    for (const QString &donor : {QStringLiteral("d.pdf"), QStringLiteral("link.pdf")}) {
        log.clear();
        LaunchOptions options = every(donor);
        checks.start(window("d.pdf"), options);
        EXPECT_TRUE(qpdfLines().isEmpty());
        EXPECT_TRUE(options.qpdfCheck.has_value());
        EXPECT_FALSE(options.report.has_value()); // the other one-shot options went with the first window
        checks.start(window("a.pdf"), options);
        EXPECT_EQ(qpdfLines(), QStringList{"qpdf q.txt " + donor + " in a.pdf"});
        EXPECT_FALSE(options.qpdfCheck.has_value());
        checks.start(window("b.pdf"), options);
        EXPECT_EQ(qpdfLines().size(), 1);
    }
    // Only the donor open: the check never starts.
    log.clear();
    LaunchOptions alone = every("d.pdf");
    checks.start(window("d.pdf"), alone);
    checks.start(window("link.pdf"), alone);
    EXPECT_TRUE(qpdfLines().isEmpty());
    EXPECT_TRUE(alone.qpdfCheck.has_value());
    // Without a donor it never starts either, and the option stays.
    log.clear();
    LaunchOptions noDonor = every("d.pdf");
    noDonor.qpdfDonor.reset();
    checks.start(window("a.pdf"), noDonor);
    EXPECT_TRUE(qpdfLines().isEmpty());
    EXPECT_TRUE(noDonor.qpdfCheck.has_value());
}

TEST_F(StartOrder, DonorWindowsCompareResolvedPaths)
{
    EXPECT_TRUE(isDonorWindow(dir.filePath("d.pdf"), dir.filePath("link.pdf")));
    EXPECT_TRUE(isDonorWindow(dir.filePath("sub/../d.pdf"), dir.filePath("d.pdf")));
    EXPECT_FALSE(isDonorWindow(dir.filePath("a.pdf"), dir.filePath("d.pdf")));
    EXPECT_FALSE(isDonorWindow(QString(), dir.filePath("d.pdf")));
}

TEST_F(StartOrder, AnEntryNotYetBuiltStartsNothingButItsOptionIsStillTaken)
{
    LaunchOptions options = every("d.pdf");
    WindowChecks().start(window("a.pdf"), options);
    EXPECT_FALSE(options.report || options.ocrCheck || options.qpdfCheck || options.flipTheme || options.flipMode
                 || options.page || options.focus);
    EXPECT_TRUE(options.annotateCheck);
}
