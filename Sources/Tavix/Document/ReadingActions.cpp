// The document's reading commands: Read Aloud, Stop, the skips by sentence, paragraph and section,
// and the four reading choices shared by every window; with their menu validation.

#include "TavixDocument.h"

#include "DocumentModel.h"
#include "ReadMode/BookSession.h"
#include "ReadMode/ReadEngine.h"

#include <App/MenuItem.h>
#include <TavixCore/ReadPrefs.h>

#include <QAction>

namespace {

// The actions routed to this code. One that is handled below but not listed here would never
// arrive.
const QList<QByteArray> readingActions = {"readAloud:",           "stopReading:",          "skipReading:",
                                          "toggleSkipCitations:", "toggleSkipReferences:", "toggleReadFootnotes:",
                                          "toggleSkipTables:"};

// A choice's value and its setter.
struct Choice {
    bool (ReadPrefs::*get)() const;
    void (ReadPrefs::*set)(bool);
};

// Nothing is returned for an action that is a command and not an on/off choice; the callers then
// go on to the commands.
std::optional<Choice> choice(const QByteArray &action)
{
    if (action == "toggleSkipCitations:")
        return Choice{&ReadPrefs::skipsCitations, &ReadPrefs::setSkipsCitations};
    if (action == "toggleSkipReferences:")
        return Choice{&ReadPrefs::skipsReferences, &ReadPrefs::setSkipsReferences};
    if (action == "toggleReadFootnotes:")
        return Choice{&ReadPrefs::readsFootnotes, &ReadPrefs::setReadsFootnotes};
    if (action == "toggleSkipTables:")
        return Choice{&ReadPrefs::skipsTables, &ReadPrefs::setSkipsTables};
    return std::nullopt;
}

// The order is fixed by the menu tags: half the tag is the index here.
constexpr ReadAloudUnit units[] = {ReadAloudUnit::sentence, ReadAloudUnit::paragraph, ReadAloudUnit::section};

} // namespace

bool TavixDocument::answersReading(const QByteArray &action) { return readingActions.contains(action); }

void TavixDocument::performReading(const QByteArray &action, QAction *item)
{
    if (!model)
        return;
    DocumentModel &m = *model;
    BookSession *session = m.session();
    ReadEngine &engine = ReadEngine::shared();
    if (const std::optional<Choice> c = choice(action)) {
        ReadPrefs &prefs = ReadPrefs::shared();
        (prefs.*c->set)(!(prefs.*c->get)());
    } else if (action == "readAloud:") {
        // Toggling needs a planned book in the Read view; in every other case the model is asked
        // to start reading.
        if (session && session->plan && m.mode() == ViewMode::read)
            engine.toggle(*session);
        else
            m.readAloud();
    } else if (action == "stopReading:") {
        // The engine is shared by all windows, so Stop acts only when this window's session owns
        // it and leaves another window's reading alone.
        if (session && engine.owner() == session)
            engine.controller().stop();
    } else if (action == "skipReading:") {
        const int tag = MenuItem::tag(item);
        if (!session || !session->plan || tag < 0)
            return;
        // The session takes the engine first, so that the skip moves this book and not one another
        // window was reading.
        engine.take(*session);
        // Tags come in pairs, the even one passing true. Tag 3 gives 3 / 2 = 1, paragraph, with
        // false; tag 4 gives section with true. The remainder by 3 keeps larger tags inside the
        // array.
        engine.controller().skip(units[(tag / 2) % 3], tag % 2 == 0);
    }
}

// Besides saying whether the item is enabled, this sets its tick or its text, so the menu shows
// the current state.
bool TavixDocument::validateReading(QAction *item)
{
    if (!model)
        return Document::validate(item);
    const QByteArray action = MenuItem::action(item);
    const BookSession *session = model->session();
    const ReadEngine &engine = ReadEngine::shared();
    if (const std::optional<Choice> c = choice(action)) {
        item->setCheckable(true);
        item->setChecked((ReadPrefs::shared().*c->get)());
        return true;
    }
    if (action == "readAloud:") {
        // The text follows this window's session, matching what the toggle would do.
        item->setText(engine.isPlaying(session) ? QStringLiteral("Pause") : QStringLiteral("Read Aloud"));
        return true;
    }
    // Stop and the skips.
    return engine.isReading(session);
}
