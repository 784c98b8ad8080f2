/*
 * Collects registered closures in m_open and moves them as one group onto the undo stack when the
 * outermost grouping ends. undo() and redo() share run(), where the handlers' own registrations
 * form the inverse group for the other stack. stacksChanged goes out before changeCountChanged.
 */
#include "UndoManager.h"

UndoManager::UndoManager(QObject *parent) : QObject(parent) {}

void UndoManager::beginGrouping()
{
    ++m_level;
}

bool UndoManager::endGrouping()
{
    if (m_level == 0)
        return false;
    // A group closed by a running handler stays in m_open, as run() collects the whole inverse
    // there.
    if (--m_level == 0 && m_running == Running::None)
        closeGroup();
    return true;
}

void UndoManager::registerUndo(Action action)
{
    if (!action)
        return;
    m_open.actions.push_back(std::move(action));
    // During undo and redo the running step collects registrations itself.
    if (m_level == 0 && m_running == Running::None)
        closeGroup();
}

void UndoManager::closeGroup()
{
    Group group = std::exchange(m_open, Group{});
    if (group.actions.empty())
        return;
    m_undo.push_back(std::move(group));
    // A new action forks the history, so the undone groups can no longer be replayed.
    m_redo.clear();
    emit stacksChanged();
    updateChangeCount(Change::Done);
}

void UndoManager::setActionName(const QString &name)
{
    if (m_level > 0 || m_running != Running::None) {
        m_open.name = name;
        return;
    }
    if (m_undo.empty())
        return;
    m_undo.back().name = name;
    emit stacksChanged();
}

bool UndoManager::canUndo() const
{
    return !m_undo.empty() && m_level == 0 && m_running == Running::None;
}

bool UndoManager::canRedo() const
{
    return !m_redo.empty() && m_level == 0 && m_running == Running::None;
}

bool UndoManager::undo()
{
    return canUndo() && run(m_undo, m_redo, Running::Undo, Change::Undone);
}

bool UndoManager::redo()
{
    return canRedo() && run(m_redo, m_undo, Running::Redo, Change::Redone);
}

bool UndoManager::run(std::vector<Group> &from, std::vector<Group> &to, Running running, Change change)
{
    Group group = std::move(from.back());
    from.pop_back();
    m_running = running;
    // The inverse keeps the name unless a handler renames it.
    m_open = Group{group.name, {}};
    // Actions A, B run as B, A and register their inverses in that order; reversed again on the
    // way back, the redo restores A, then B.
    for (auto it = group.actions.rbegin(); it != group.actions.rend(); ++it)
        (*it)();
    m_running = Running::None;
    // A handler that left its own group open does not keep the next user action in it.
    m_level = 0;
    Group inverse = std::exchange(m_open, Group{});
    // Handlers that register nothing leave no way back, but the change count still moves.
    if (!inverse.actions.empty())
        to.push_back(std::move(inverse));
    emit stacksChanged();
    updateChangeCount(change);
    return true;
}

QString UndoManager::undoActionName() const
{
    return m_undo.empty() ? QString() : m_undo.back().name;
}

QString UndoManager::redoActionName() const
{
    return m_redo.empty() ? QString() : m_redo.back().name;
}

static QString menuTitle(const QString &verb, const QString &name)
{
    return name.isEmpty() ? verb : verb + u' ' + name;
}

QString UndoManager::undoMenuItemTitle() const
{
    return menuTitle(QStringLiteral("Undo"), undoActionName());
}

QString UndoManager::redoMenuItemTitle() const
{
    return menuTitle(QStringLiteral("Redo"), redoActionName());
}

void UndoManager::removeAllActions()
{
    // The change count stays: forgetting the history does not save the document.
    m_undo.clear();
    m_redo.clear();
    emit stacksChanged();
}

void UndoManager::updateChangeCount(Change change)
{
    switch (change) {
    case Change::Done:
    case Change::Redone:
        ++m_changeCount;
        break;
    case Change::Undone:
        // Can go below 0: undoing one step past the saved state gives -1, still unsaved, and a
        // redo brings it back to 0.
        --m_changeCount;
        break;
    case Change::Cleared:
        m_changeCount = 0;
        break;
    }
    emit changeCountChanged(m_changeCount);
}
