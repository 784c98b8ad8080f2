#include "WindowChecks.h"

#include "AnnotateCheck.h"
#include "Bench.h"
#include "FormsCheck.h"
#include "OCRCheck.h"
#include "PagesCheck.h"
#include "QPDFCheck.h"
#include "ClaudeCheck.h"
#include "ClaudeCheckFake.h"
#include "RedactCheck.h"
#include "SearchCheck.h"
#include "WindowStateReport.h"
#include "WindowTasks.h"
#include "App/LaunchOptions.h"
#include "Assistant/ClaudeSettings.h"
#include "Document/DocumentModel.h"

#include <utility>

namespace {

// Runs `entry` with the option's value, taking the option first.
template <typename Entry, typename... Rest>
void take(const Entry &entry, std::optional<QString> &option, const CheckWindow &window, Rest &&...rest)
{
    if (!option)
        return;
    const QString value = *std::exchange(option, std::nullopt);
    if (entry)
        entry(window, value, std::forward<Rest>(rest)...);
}

} // namespace

bool isDonorWindow(const QString &file, const QString &donor)
{
    return !file.isEmpty() && LaunchArguments::resolved(file) == LaunchArguments::resolved(donor);
}

WindowChecks &WindowChecks::shared()
{
    static WindowChecks checks = [] {
        WindowChecks c;
        c.viewSwitches = [](const CheckWindow &window, bool focus, std::optional<long long> page) {
            if (focus)
                window.model->setFocus(true);
            if (page)
                window.model->go(*page);
        };
        c.annotateCheck = [](const CheckWindow &window) { AnnotateCheck::run(*window.document, *window.model); };
        c.ocrCheck = [](const CheckWindow &window, const QString &out) { OCRCheck::run(*window.document, out); };
        c.pagesCheck = [](const CheckWindow &window, const QString &out) { PagesCheck::run(*window.document, out); };
        c.qpdfCheck = [](const CheckWindow &window, const QString &out, const QString &donor) {
            QPDFCheck::run(*window.document, out, donor);
        };
        c.formsCheck = [](const CheckWindow &window, const QString &out) { FormsCheck::run(*window.document, out); };
        c.redactCheck = [](const CheckWindow &window, const QString &out, const QStringList &words) {
            RedactCheck::run(*window.document, out, words);
        };
        c.claudeCheck = [](const CheckWindow &window, const QString &out) { ClaudeCheck::run(*window.model, out); };
        c.bench = [](const CheckWindow &window, const QString &out) { Bench::run(*window.model, out); };
        c.themeFlip = [](const CheckWindow &window, PageTheme theme) { WindowTasks::flipTheme(*window.model, theme); };
        c.modeFlip = [](const CheckWindow &window) { WindowTasks::flipMode(*window.model); };
        c.windowStateReport = [](const CheckWindow &window, const QString &out) {
            WindowStateReport::start(*window.model, window.window, out);
        };
        c.windowSnapshot = [](const CheckWindow &window, const QString &out) { WindowTasks::windowSnapshot(window.window, out); };
        c.pageSnapshot = [](const CheckWindow &window, const QString &out) { WindowTasks::pageSnapshot(*window.model, out); };
        return c;
    }();
    return checks;
}

void WindowChecks::start(const CheckWindow &window, LaunchOptions &options) const
{
    take(originalCheck, options.originalCheck, window);
    take(unlockCheck, options.unlockCheck, window);
    {
        const bool focus = std::exchange(options.focus, false);
        const std::optional<long long> page = std::exchange(options.page, std::nullopt);
        if ((focus || page) && viewSwitches)
            viewSwitches(window, focus, page);
    }
    if (options.annotateCheck && !window.file.isEmpty()
        && options.annotateDocuments.removeOne(LaunchArguments::resolved(window.file)) && annotateCheck)
        annotateCheck(window);
    take(ocrCheck, options.ocrCheck, window);
    take(pagesCheck, options.pagesCheck, window);
    if (options.qpdfCheck && options.qpdfDonor && !isDonorWindow(window.file, *options.qpdfDonor))
        take(qpdfCheck, options.qpdfCheck, window, *options.qpdfDonor);
    take(formsCheck, options.formsCheck, window);
    take(redactCheck, options.redactCheck, window, options.redactWords);
    take(claudeCheck, options.claudeCheck, window);
    take(bench, options.bench, window);
    if (const std::optional<PageTheme> theme = std::exchange(options.flipTheme, std::nullopt); theme && themeFlip)
        themeFlip(window, *theme);
    if (std::exchange(options.flipMode, false) && modeFlip)
        modeFlip(window);
    take(windowStateReport, options.report, window);
    take(windowSnapshot, options.windowSnapshot, window);
    take(pageSnapshot, options.snapshot, window);
}

LaunchChecks &LaunchChecks::shared()
{
    static LaunchChecks checks = [] {
        LaunchChecks c;
        c.refusal = ClaudeCheck::launchRefusal;
        c.claudeServices = [] { return ClaudeServices{ClaudeCheck::transport(), ClaudeCheck::keys(), false}; };
        c.searchCheck = SearchCheck::run;
        return c;
    }();
    return checks;
}
