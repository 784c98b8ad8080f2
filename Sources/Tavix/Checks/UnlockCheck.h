#pragma once
// The password-locked PDF check ("--unlock-check FILE"): the first window's notice, Read mode while
// the PDF is locked, a wrong and then the right password (from TAVIX_UNLOCK_CHECK_PASSWORD, which
// is never written anywhere), the page view after unlocking and the Read-mode session made anew.
// The report is written atomically and ends with "done"; the process ends 2 s later.

#include <QString>

#include <functional>

class DocumentModel;
namespace QCoro { template <typename T> class Task; }

namespace UnlockCheck {

// Starts the check on the window of `model`; returns at once.
void run(DocumentModel &model, const QString &out);

// Waits until the status text ("none", "building", "ready", "failed …") is one of a session that
// has stopped building: looks, then sleeps 0.2 s on the check clock, at most 600 times, and answers
// the status as it is then.
QCoro::Task<QString> settled(std::function<QString()> status);

} // namespace UnlockCheck
