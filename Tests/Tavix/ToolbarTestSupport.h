#pragma once
// What the toolbar tests read of a document toolbar.

#include "Window/DocumentToolbar.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>

#include <gtest/gtest.h>

// The identifiers of the toolbar's items, in order.
inline QStringList identifiersOf(const DocumentToolbar &toolbar)
{
    QStringList out;
    for (QAction *action : toolbar.toolbar()->actions())
        out << action->objectName();
    return out;
}

// The menu of an item, filled as when it opens.
inline QMenu *openedMenu(DocumentToolbar &toolbar, const char *identifier)
{
    QAction *item = toolbar.item(QLatin1String(identifier));
    EXPECT_TRUE(item && item->menu());
    QMenu *menu = item->menu();
    toolbar.menuNeedsUpdate(menu);
    return menu;
}
