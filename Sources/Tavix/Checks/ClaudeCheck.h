#pragma once
// The assistant check ("--claude-check FILE", with "--claude-scan" and "--claude-text" for its
// later steps): drives the first window's assistant against the fake transport and key store of
// ClaudeCheckFake.h, from off through consent, whole, streamed, refused and cancelled answers, a
// second panel, a scan given text, and the two ready-made tasks. Each fact line ends in " WRONG"
// when it does not hold; the last line is "claude ok" (status 0) or "claude FAILED" (status 1).

#include <QString>
#include <QStringList>

#include <optional>

class DocumentModel;
struct LaunchOptions;

namespace ClaudeCheck {

// Why a launch with these options may not run: the scan the check replaces must be neither the
// text PDF nor a document to open. None when it may.
std::optional<QString> launchRefusal(const LaunchOptions &options, const QStringList &documents);

// Starts the check on the window of `model`; returns at once.
void run(DocumentModel &model, const QString &out);

} // namespace ClaudeCheck
