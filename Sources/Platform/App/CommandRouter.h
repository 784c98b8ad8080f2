#pragma once
// Sends menu commands where they are answered: the document of the item's window (a tab group's
// selected tab), then the tab group itself, then the application's responders, then the focus
// widget. One validation pass enables (and checks and titles) every item of a menu before it opens
// and of the window's menu bar before a shortcut acts; an item nobody answers is disabled.

#include <QList>
#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;
class Responder;

class CommandRouter : public QObject {
    Q_OBJECT
public:
    static CommandRouter &shared();

    // The application-wide responders, asked in this order after the window's document.
    void setApplicationResponders(const QList<Responder *> &responders);
    // Routes the items of `bar`, the menu bar of `window` (a tab group, a document window or none).
    void install(QMenuBar *bar, QWidget *window);

    // The responder that answers `action` for `window`, or nullptr.
    Responder *target(const QByteArray &action, QWidget *window) const;
    void validate(QMenu *menu, QWidget *window) const;
    void validate(QMenuBar *bar, QWidget *window) const;
    // Performs `item`'s action when a responder answers it and validation allows it.
    bool perform(QAction *item, QWidget *window) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CommandRouter();
    QList<Responder *> m_application;
    bool m_filtering = false;
};
