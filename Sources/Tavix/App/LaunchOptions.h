#pragma once
// The command line as the application reads it once at launch: the switches' values, and the PDF
// paths to open.

#include <TavixViewer/OverviewMove.h>
#include <TavixViewer/PageSidebar.h>
#include <TavixViewer/PageTheme.h>
#include <TavixViewer/ViewerSettings.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class ReadEngine;

// One-shot values are taken and cleared by the first window that makes its window; the others
// stay for the run. Paths are absolute.
struct LaunchOptions {
    bool autoplay = false;
    bool read = false;
    bool split = false;
    bool original = false;
    bool focus = false;
    std::optional<long long> page; // 1-based, as given
    bool overview = false;
    std::optional<OverviewSize> overviewSize;
    std::optional<PageTheme> theme;
    std::optional<PageLayout> layout;
    std::optional<SidebarKind> sidebar;
    std::optional<PageTheme> flipTheme;
    bool flipMode = false;
    std::optional<QString> bench;
    bool benchQuit = false;
    std::optional<QString> snapshot;
    std::optional<QString> windowSnapshot;
    std::optional<QString> report;
    std::optional<QString> bookCache; // not a path: "off" or a folder
    std::optional<QString> bookReport;
    std::optional<QString> exportAudio;
    std::optional<QString> qpdfDonor;
    QStringList redactWords;
    std::optional<QString> claudeScan;
    std::optional<QString> claudeText;
    std::optional<QString> searchIndex; // the search database in place of the default one

    // The self-checks' report files (one-shot), their inputs (kept for the run) and the folder
    // search check, which runs without a window.
    std::optional<QString> originalCheck;
    std::optional<QString> unlockCheck;
    bool annotateCheck = false; // never cleared
    // With "--annotate-check": the documents to open, once each (resolved paths). Each is taken
    // by its own window, which runs the check; a window whose file is not here runs none.
    QStringList annotateDocuments;
    std::optional<QString> ocrCheck;
    std::optional<QString> pagesCheck;
    std::optional<QString> qpdfCheck; // taken only by the window that runs it
    std::optional<QString> formsCheck;
    std::optional<QString> redactCheck;
    std::optional<QString> claudeCheck;
    struct SearchCheck {
        QString folder;
        QString query; // as typed
        QString out;
        bool operator==(const SearchCheck &) const = default;
    };
    std::optional<SearchCheck> searchCheck;

    // The run's options (main thread).
    static LaunchOptions &shared();
    // "--plain-photos" among the process's arguments (the program path included); read once, from
    // any thread.
    static bool plainPhotos();
};

namespace LaunchArguments {

// The argument after the first one equal to `name`; none when it is absent or last.
std::optional<QString> value(const QStringList &arguments, const QString &name);
// Some argument equals `name` exactly.
bool flag(const QStringList &arguments, const QString &name);
// The switches whose value is never a file to open.
const QStringList &valueSwitches();
// Arguments ending in ".pdf" in any case, except those equal to a value of valueSwitches(), in
// command-line order and spelling.
QStringList pdfPaths(const QStringList &arguments);
// Whether `arguments` (the program path included) ask that photographs be tinted with the page.
bool plainPhotos(const QStringList &arguments);
// The options `arguments` (without the program path) give.
LaunchOptions parse(const QStringList &arguments);
// The absolute path with symbolic links resolved; for a missing file, the cleaned absolute path.
QString resolved(const QString &path);
// The read engine's part: "--trace", "--autoplay", "--from" and "--download-kokoro". The engine is
// asked for only when one of them is given.
void setUpReading(const QStringList &arguments, const std::function<ReadEngine &()> &engine);

} // namespace LaunchArguments
