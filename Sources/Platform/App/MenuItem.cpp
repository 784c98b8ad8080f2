/*
 * Keeps an item's action name and tag as dynamic properties of a plain QAction, so no subclass is
 * needed to read them back; an action without them reads as an empty name and tag 0.
 */
#include "MenuItem.h"

#include <QAction>

namespace {
const char actionProperty[] = "lw.action";
const char tagProperty[] = "lw.tag";
} // namespace

namespace MenuItem {

QAction *make(QObject *parent, const QString &title, const QByteArray &action, const QKeySequence &key, int tag)
{
    auto *item = new QAction(title, parent);
    item->setProperty(actionProperty, action);
    item->setProperty(tagProperty, tag);
    item->setShortcut(key);
    return item;
}

QByteArray action(const QAction *item) { return item->property(actionProperty).toByteArray(); }

int tag(const QAction *item) { return item->property(tagProperty).toInt(); }

} // namespace MenuItem
