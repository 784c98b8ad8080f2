#pragma once
// The checks and scripted tasks of the launch options: the sixteen a new document window starts,
// in their fixed order, and the two the application arms at launch. An entry that is empty has not
// been built: its switch starts nothing.

#include <TavixViewer/PageTheme.h>

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class DocumentModel;
class QWidget;
class TavixDocument;
struct ClaudeServices;
struct LaunchOptions;

// What a new window hands its checks.
struct CheckWindow {
    TavixDocument *document = nullptr;
    DocumentModel *model = nullptr;
    QPointer<QWidget> window;
    QString file; // the document's file; empty for none
};

struct WindowChecks {
    using Report = std::function<void(const CheckWindow &window, const QString &out)>;
    using Plain = std::function<void(const CheckWindow &window)>;

    Report originalCheck;                                                                 // 1
    Report unlockCheck;                                                                   // 2
    std::function<void(const CheckWindow &window, bool focus, std::optional<long long> page)> viewSwitches; // 3
    Plain annotateCheck;                                                                  // 4: each named document
    Report ocrCheck;                                                                      // 5
    Report pagesCheck;                                                                    // 6
    std::function<void(const CheckWindow &window, const QString &out, const QString &donor)> qpdfCheck; // 7
    Report formsCheck;                                                                    // 8
    std::function<void(const CheckWindow &window, const QString &out, const QStringList &words)> redactCheck; // 9
    Report claudeCheck;                                                                   // 10
    Report bench;                                                                         // 11
    std::function<void(const CheckWindow &window, PageTheme theme)> themeFlip;            // 12
    Plain modeFlip;                                                                       // 13
    Report windowStateReport;                                                             // 14
    Report windowSnapshot;                                                                // 15
    Report pageSnapshot;                                                                  // 16

    // The entries of this build.
    static WindowChecks &shared();

    // Starts, in order, each entry whose option is present, taking (clearing) a one-shot option
    // just before its entry starts, so only the first window runs it. The annotate check runs once
    // in the window of each document named on the command line, which takes its document from the
    // option; the qpdf check only with a donor and not in the donor's own window, and only the
    // window that runs it takes its option; the donor and the redaction words stay.
    void start(const CheckWindow &window, LaunchOptions &options) const;
};

// What the application arms at launch, before any window exists.
struct LaunchChecks {
    // Why the checks of these options may not run with these documents to open; the application
    // then says it and ends with status 1.
    std::function<std::optional<QString>(const LaunchOptions &options, const QStringList &documents)> refusal;
    // With "--claude-check": the assistant's services for the whole run.
    std::function<ClaudeServices()> claudeServices;
    // With "--search-check": the folder search check, started at the end of launching.
    std::function<void(const QString &folder, const QString &query, const QString &out)> searchCheck;

    static LaunchChecks &shared();
};

// Whether the window of `file` is the donor's: both standardised with symbolic links resolved; a
// window without a file is not.
bool isDonorWindow(const QString &file, const QString &donor);
