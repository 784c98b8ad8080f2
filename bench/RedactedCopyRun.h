#pragma once

#include <TavixPDF/Redaction.h>

#include <QString>

#include <optional>

struct WindowRun {
    double seconds = 0;
    double longestGap = 0; // seconds the event loop did not turn
    QString said;          // the outcome's message or notes, "saved" when silent
};

// Save Redacted Copy's work on the file at `path` with `marks`, in a window offscreen; none when
// the file does not open in one. Needs the application object.
std::optional<WindowRun> redactedCopyInWindow(const QString &path, const Redaction::Marks &marks);
