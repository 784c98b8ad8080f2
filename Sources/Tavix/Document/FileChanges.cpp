// Another program changed the file: telling it, asking what to do, and opening the file again.

#include "Commands/TextRecognition.h"
#include "DocumentModel.h"
#include "TavixDocument.h"

#include <Pdf/PdfFailure.h>

#include <QCoro/QCoroTask>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMessageBox>
#include <QPushButton>

// The quick form asks for no digest and compares with sameStat; the full form has the digest taken
// now and compares the whole identity. An identity that cannot be had counts as a change, while a
// missing m_source or m_known leaves its comparison out.
TavixDocument::FileChange TavixDocument::fileChange(bool quick) const
{
    if (!pdf || filePath().isEmpty())
        return FileChange::none;
    const auto differs = [quick](const std::optional<Files::Identity> &now, const Files::Identity &known) {
        return !now || (quick ? !now->sameStat(known) : *now != known);
    };
    const Files::Identity::Digest digest = quick ? Files::Identity::Digest::none : Files::Identity::Digest::now;
    // What the engine reads from comes first: once it changed, nothing the window writes is whole.
    if (m_source && differs(pdf->sourceIdentity(digest), *m_source))
        return FileChange::inPlace;
    if (m_known && differs(Files::Identity::of(filePath(), digest), *m_known))
        return FileChange::replaced;
    return FileChange::none;
}

namespace {

// Tries a real open and throws the document away, so the answer holds only for this moment.
bool opens(const QString &path)
{
    try {
        PdfDocument::open(path);
        return true;
    } catch (const PdfFailure &) {
        return false;
    }
}

} // namespace

// Runs proceed at once when nothing stands in the way, otherwise after the user has answered, so a
// caller must not count on it having run on return. proceed must be callable; stopped may be
// empty.
void TavixDocument::whenFileUnchanged(FileUse use, const std::function<void()> &proceed,
                                      const std::function<void()> &stopped)
{
    const FileChange change = fileChange();
    // A replaced file does not matter to a save that goes elsewhere. A change in place still stops
    // it, because the document is read from those bytes.
    if (change == FileChange::none || (use == FileUse::saveElsewhere && change == FileChange::replaced)) {
        proceed();
        return;
    }
    const bool revertible = opens(filePath());
    // Save Anyway is offered only for a replaced file. After a change in place the window has no
    // whole document left to write.
    const bool writable = use == FileUse::save && change == FileChange::replaced;
    QString detail = change == FileChange::inPlace
                         ? QStringLiteral("It was changed where this window reads it from, so this window can no longer "
                                          "write its document.")
                         : QStringLiteral("This window’s document is no longer what the file holds.");
    if (revertible)
        detail += QStringLiteral(" Revert opens the file as it is now; changes not saved in this window are lost.");
    if (writable)
        detail += QStringLiteral(" Save Anyway writes this window’s document over it.");

    auto *box = new QMessageBox(sheetWindow());
    box->setIcon(QMessageBox::Warning);
    box->setText(DocumentModel::changedElsewhere);
    box->setInformativeText(detail);
    QPushButton *revert = revertible ? box->addButton(QStringLiteral("Revert"), QMessageBox::DestructiveRole) : nullptr;
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton *anyway = writable ? box->addButton(QStringLiteral("Save Anyway"), QMessageBox::AcceptRole) : nullptr;
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<TavixDocument> self(this);
    connect(box, &QMessageBox::finished, this, [self, box, revert, anyway, proceed, stopped] {
        const QAbstractButton *answer = box->clickedButton();
        if (!self)
            return;
        // revert and anyway are null when their buttons were not offered. Without the test of
        // answer, a box closed with no button would match a null anyway and save.
        if (answer && answer == anyway) {
            proceed();
            return;
        }
        // The waiting save is told it was stopped before the file is opened again.
        if (stopped)
            stopped();
        if (answer && answer == revert)
            self->revert();
    });
    box->open();
}

// The document goes in as a parameter, not a capture: parameters are copied into the coroutine's
// frame, while captures would go with the temporary lambda at the first suspension.
void TavixDocument::revert()
{
    [](TavixDocument *closing) -> QCoro::Task<> {
        auto reopening = reopen(closing, std::nullopt, std::nullopt);
        co_await std::move(reopening);
    }(this);
}

// Makes the watcher once, then brings its paths into line with the file and its folder. It runs
// again after each change, so it adds and removes only what differs.
void TavixDocument::watchFile()
{
    if (!m_watch) {
        m_watch = new QFileSystemWatcher(this);
        const auto look = [this] {
            // A save by rename or a delete ends the watch of the file: watch what has the name now.
            watchFile();
            // The quick check spares a digest at each notification. This only raises the mark; a
            // successful save lowers it.
            if (model && fileChange(true) != FileChange::none)
                model->setFileChanged(true);
        };
        connect(m_watch, &QFileSystemWatcher::fileChanged, this, look);
        connect(m_watch, &QFileSystemWatcher::directoryChanged, this, look);
    }
    const QStringList wanted = filePath().isEmpty()
                                   ? QStringList()
                                   : QStringList{filePath(), QFileInfo(filePath()).absolutePath()};
    const QStringList watched = m_watch->files() + m_watch->directories();
    for (const QString &path : watched)
        if (!wanted.contains(path))
            m_watch->removePath(path);
    // A file that is missing just now is skipped; the watch on its folder brings us back here when
    // the name reappears.
    for (const QString &path : wanted)
        if (!watched.contains(path) && QFileInfo::exists(path))
            m_watch->addPath(path);
}
