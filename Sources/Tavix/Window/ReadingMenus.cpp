// The Voice and Spacing menus of the reading controls, filled each time they open so their check
// marks show the voice and the spacing in force.

#include "DocumentToolbar.h"

#include "ReadMode/ReadEngine.h"

#include <ReadAloudKokoro/KokoroReader.h>
#include <TavixCore/ReadPrefs.h>

#include <QMenu>

namespace {

// A choice carries a check mark when it is in force; a line of information carries none.
QAction *menuLine(QMenu *menu, const QString &title, int tag, std::optional<bool> inForce, bool enabled)
{
    QAction *action = menu->addAction(title);
    action->setData(tag);
    action->setCheckable(inForce.has_value());
    action->setChecked(inForce.value_or(false));
    action->setEnabled(enabled);
    return action;
}

// A header over a group of choices; the style may draw no text for a section, so it is an item.
void header(QMenu *menu, const QString &title)
{
    QAction *action = menu->addAction(title);
    QFont bold = action->font();
    bold.setBold(true);
    action->setFont(bold);
    action->setEnabled(false);
}

template <typename Option>
void choices(QMenu *menu, Option inForce, DocumentToolbar *toolbar, void (DocumentToolbar::*chosen)(int))
{
    const QList<Option> options = allCases<Option>();
    for (int tag = 0; tag < options.size(); ++tag)
        QObject::connect(menuLine(menu, name(options[tag]), tag, options[tag] == inForce, true), &QAction::triggered,
                         toolbar, [toolbar, chosen, tag] { (toolbar->*chosen)(tag); });
}

} // namespace

void DocumentToolbar::fillVoiceMenu(QMenu *menu)
{
    const ReadEngine &engine = ReadEngine::shared();
    connect(menuLine(menu, QStringLiteral("System voice"), 0, engine.kokoro().engine() == ReadAloudEngine::system, true),
            &QAction::triggered, this, &DocumentToolbar::systemVoice);
    menuLine(menu, QStringLiteral("The Kokoro voice is not available on this computer."), 0, std::nullopt, false);
    if (const std::optional<QString> &note = engine.voiceNote(); note && !note->isEmpty()) {
        menu->addSeparator();
        menuLine(menu, *note, 0, std::nullopt, false);
    }
}

void DocumentToolbar::fillSpacing(QMenu *menu)
{
    header(menu, QStringLiteral("Line Spacing"));
    choices(menu, m_prefs.leading(), this, &DocumentToolbar::leadingChosen);
    menu->addSeparator();
    header(menu, QStringLiteral("Column Width"));
    choices(menu, m_prefs.measure(), this, &DocumentToolbar::measureChosen);
    menu->addSeparator();
    header(menu, QStringLiteral("Letter Spacing"));
    choices(menu, m_prefs.tracking(), this, &DocumentToolbar::trackingChosen);
    menu->addSeparator();
    header(menu, QStringLiteral("While Reading Aloud"));
    connect(menuLine(menu, QStringLiteral("Dim Other Sentences"), 0, m_prefs.dimsAround(), true), &QAction::triggered, this,
            &DocumentToolbar::dimAroundChosen);
}
