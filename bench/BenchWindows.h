#pragma once
// Documents opened in windows for the benchmarks, as the application opens them, with the settings
// in a folder of their own. Needs the application object.

#include <App/TavixDocumentController.h>
#include <Foundation/Defaults.h>

#include <QTemporaryDir>

#include <functional>

class TavixDocument;

// Runs the event loop until `done` holds.
void turnUntil(const std::function<bool()> &done);

struct BenchWindows {
    QTemporaryDir folder;
    Defaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    TavixDocumentController controller;

    BenchWindows() { controller.setDefaults(&defaults); }
    // The document of `path` with its window made; nullptr when it does not open in one.
    TavixDocument *open(const QString &path);
    // Waits for the page view's tiles, which must not outlive the document, and closes it.
    static void close(TavixDocument *document);
};
