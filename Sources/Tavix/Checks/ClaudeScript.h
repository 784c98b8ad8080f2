#pragma once
// The assistant check's script: what it keeps between steps and the procedures its steps share,
// for its two halves (ClaudeCheck.cpp: steps 0 to 6; ClaudeCheckLater.cpp: steps 7 to 14).

#include "ClaudeCheck.h"

#include "CheckFrame.h"
#include "ClaudeCheckFake.h"
#include "Assistant/ClaudePanelModel.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <memory>

namespace ClaudeCheck {

struct Script {
    QPointer<DocumentModel> model;
    ClaudePanelModel *claude = nullptr;
    std::shared_ptr<CheckReport> report;
    bool ok = true;
    std::shared_ptr<FakeTransport> fake = transport();
    // Step 6 for step 7: the turns before the streamed question, and how it went.
    qsizetype turnsBefore = 0;
    bool streamed = false;
    // The assistant of another window (step 11), kept to the end.
    std::unique_ptr<ClaudePanelModel> second;

    void fact(const QString &line, bool holds);
    [[noreturn]] void finish(bool verdict) const;
    int sent() const { return int(fake->bodies().size()); }
    // The last turn's answer's sentences; none without.
    QList<CitedSentence> lastSentences() const;

    QCoro::Task<void> prepare(std::optional<SmartTask> task);
    QCoro::Task<void> confirmAndWait();
    QCoro::Task<bool> ask(bool cancelEarly);
    QCoro::Task<QPointer<DocumentModel>> waitOpened();

    QCoro::Task<void> run();
    // Steps 7 to 14.
    QCoro::Task<void> later();
};

using CheckFrame::truth;
// "verified", "moved(from: 3)" …
QString checkName(const CitedSentence::Check &check);
// The 1-based page the model's view shows; none without one.
std::optional<int> currentPageNumber(const DocumentModel *model);

} // namespace ClaudeCheck
