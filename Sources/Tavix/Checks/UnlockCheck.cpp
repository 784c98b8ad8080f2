#include "UnlockCheck.h"

#include "CheckFrame.h"
#include "CheckWaits.h"
#include "Annotate/AnnotatingPDFView.h"
#include "Document/DocumentModel.h"
#include "ReadMode/BookSession.h"

#include <Pdf/PdfFailure.h>

#include <QPointer>
#include <QProcessEnvironment>

#include <qcoro/qcorotask.h>

namespace UnlockCheck {

namespace {

using CheckFrame::truth;

QString statusText(const BookSession *session)
{
    if (!session)
        return QStringLiteral("none");
    switch (session->status().kind) {
    case BookSession::Status::Kind::building:
        return QStringLiteral("building");
    case BookSession::Status::Kind::ready:
        return QStringLiteral("ready");
    case BookSession::Status::Kind::failed:
        break;
    }
    return QStringLiteral("failed ") + session->status().message;
}

bool unlocks(const DocumentModel &model, const QString &password)
{
    PdfDocument pdf = model.pdf;
    try {
        return pdf.unlock(password);
    } catch (const PdfFailure &) {
        return false;
    }
}

// The session the model has now, compared by identity with one kept earlier. The model owns its
// sessions: a kept one it has let go of is gone, and a new one may stand at its old address, so
// the kept one is watched rather than remembered by address.
struct KeptSession {
    explicit KeptSession(BookSession *session) : session(session), present(session) {}
    bool isCurrent(const BookSession *current) const { return present ? session && session == current : !current; }
    QPointer<BookSession> session;
    bool present;
};

QCoro::Task<> script(QPointer<DocumentModel> model, QString out, QString password)
{
    // The script starts once the window that starts it is made.
    const auto started = CheckWaits::turn();
    co_await started;
    if (!model)
        co_return;
    QStringList lines;
    const auto status = [model] { return statusText(model ? model->session() : nullptr); };
    const auto flip = [&model] {
        model->setMode(ViewMode::page);
        model->setMode(ViewMode::read);
    };

    lines << QStringLiteral("notice ") + model->formNotice().value_or(QStringLiteral("none"));
    lines << QStringLiteral("locked_at_open ") + truth(model->pdf.isLocked());
    model->setMode(ViewMode::read);
    auto locked = settled(status);
    lines << QStringLiteral("read_locked ") + co_await std::move(locked);
    if (!model)
        co_return; // the window closed meanwhile
    const KeptSession first(model->session());
    lines << QStringLiteral("locked_out ") + truth(first.session && first.session->lockedOut);
    lines << QStringLiteral("wrong_password_opens ") + truth(unlocks(*model, password + QStringLiteral("-wrong")));
    flip();
    lines << QStringLiteral("same_session_while_locked ") + truth(first.isCurrent(model->session()));
    lines << QStringLiteral("right_password_opens ") + truth(!password.isEmpty() && unlocks(*model, password));
    const PdfDocument *shown = model->pdfView()->document();
    lines << QStringLiteral("page_view_shows_page ")
                 + truth(shown && !shown->isLocked() && model->pdfView()->currentPage() >= 0);
    flip();
    lines << QStringLiteral("new_session ") + truth(!first.isCurrent(model->session()));
    auto unlocked = settled(status);
    lines << QStringLiteral("read_unlocked ") + co_await std::move(unlocked);
    lines << QStringLiteral("done");

    const bool written = CheckFrame::write(out, CheckFrame::reportText(lines), CheckFrame::Write::atomic);
    const auto wait = CheckWaits::sleep(2);
    co_await wait;
    CheckFrame::leave(written, true);
}

} // namespace

QCoro::Task<QString> settled(std::function<QString()> status)
{
    for (int waits = 0; waits < 600; ++waits) {
        const QString now = status();
        if (now != u"none" && now != u"building")
            co_return now;
        const auto pause = CheckWaits::sleep(0.2);
        co_await pause;
    }
    co_return status();
}

void run(DocumentModel &model, const QString &out)
{
    const QString password = QProcessEnvironment::systemEnvironment().value(QStringLiteral("TAVIX_UNLOCK_CHECK_PASSWORD"));
    script(QPointer<DocumentModel>(&model), out, password);
}

} // namespace UnlockCheck
