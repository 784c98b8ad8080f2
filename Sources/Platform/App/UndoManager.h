#pragma once
// A document's undo history: named groups of actions on an undo and a redo stack, and a change count
// that says whether the document differs from its saved state.

#include <QObject>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

class UndoManager : public QObject {
    Q_OBJECT
public:
    using Action = std::function<void()>;
    // How the document moved relative to its saved state.
    enum class Change { Done, Undone, Redone, Cleared };

    explicit UndoManager(QObject *parent = nullptr);

    // Groups nest; everything registered until the outermost group ends is undone in one step.
    void beginGrouping();
    // False, changing nothing, when no group is open.
    bool endGrouping();
    int groupingLevel() const { return m_level; }

    // Outside a group a registration is a group of its own. While undoing it lands on the redo stack,
    // while redoing on the undo stack; any other registration clears the redo stack.
    void registerUndo(Action action);
    // Names the open group, or else the group most recently registered.
    void setActionName(const QString &name);

    bool canUndo() const;
    bool canRedo() const;
    // Runs the top group's actions, last registered first. False when there is nothing to undo, a
    // group is open, or an undo or redo is already running.
    bool undo();
    bool redo();
    bool isUndoing() const { return m_running == Running::Undo; }
    bool isRedoing() const { return m_running == Running::Redo; }

    QString undoActionName() const;
    QString redoActionName() const;
    // "Undo Highlight", or "Undo" for an unnamed group.
    QString undoMenuItemTitle() const;
    QString redoMenuItemTitle() const;

    int undoCount() const { return int(m_undo.size()); }
    int redoCount() const { return int(m_redo.size()); }
    void removeAllActions();

    // Done, Redone and a finished group add one, Undone takes one away, Cleared sets it to 0 (saved).
    int changeCount() const { return m_changeCount; }
    void updateChangeCount(Change change);

signals:
    void stacksChanged();
    void changeCountChanged(int count);

private:
    struct Group {
        QString name;
        std::vector<Action> actions;
    };
    enum class Running { None, Undo, Redo };

    bool run(std::vector<Group> &from, std::vector<Group> &to, Running running, Change change);
    // Moves the finished open group onto its stack; an empty group is dropped.
    void closeGroup();

    std::vector<Group> m_undo;
    std::vector<Group> m_redo;
    Group m_open;
    int m_level = 0;
    Running m_running = Running::None;
    int m_changeCount = 0;
};
