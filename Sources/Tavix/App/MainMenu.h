#pragma once
// The menu bar of a document window, built in code: nine menus whose items carry an action and a
// tag and no target (CommandRouter sends them on).

#include <QList>
#include <QString>

class QAction;
class QMenuBar;
class QWidget;

namespace MainMenu {

// The bar for `window`. "Check for Updates…" is hidden unless `updater` is true.
QMenuBar *make(QWidget *window, bool updater);
// A menu titled `title` holding `items`; the returned item opens it.
QAction *submenu(QWidget *parent, const QString &title, const QList<QAction *> &items);

} // namespace MainMenu
