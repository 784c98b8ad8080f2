#pragma once
// Menu items built in code: a QAction that carries its action and tag, and no target of its own.

#include <QByteArray>
#include <QKeySequence>
#include <QString>

class QAction;
class QObject;

namespace MenuItem {

QAction *make(QObject *parent, const QString &title, const QByteArray &action, const QKeySequence &key = {},
              int tag = 0);
QByteArray action(const QAction *item);
int tag(const QAction *item);

} // namespace MenuItem
