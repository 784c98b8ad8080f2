// Export Audio: asks for the file and hands it to the window's Read-mode session, which speaks the
// book into it; while that export runs, the same command cancels it.

#include "DocumentModel.h"
#include "TavixDocument.h"

#include "Commands/SavePanel.h"
#include "ReadMode/BookSession.h"

#include <QFileDialog>
#include <QFileInfo>

void TavixDocument::exportAudio()
{
    QWidget *window = sheetWindow();
    if (!model || !window)
        return;
    BookSession *session = model->session();
    if (!session || !session->plan)
        return;
    if (session->exportTask) {
        session->exportTask();
        return;
    }
    QFileDialog *dialog = SavePanel::make(
        window, QFileInfo(filePath()).absolutePath(), stem() + QStringLiteral(".m4a"), QStringLiteral("MPEG-4 audio (*.m4a)"),
        QStringLiteral("m4a"),
        QStringLiteral("Read with the system voice at your reading speed, passing over what a reading passes over."));
    const QPointer<BookSession> kept(session);
    const QPointer<TavixDocument> self(this);
    SavePanel::show(dialog, session, QStringLiteral("m4a"), [kept, self](const QString &target) {
        if (!kept)
            return;
        kept->exportAudio(target, [self, target](const std::optional<BookSession::AudioOutcome> &outcome) {
            if (self && outcome && !outcome->result)
                self->presentError(target, outcome->failure);
        });
    });
}
