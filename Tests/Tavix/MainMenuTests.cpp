#include "App/MainMenu.h"

#include <App/MenuItem.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// One line per item: menu path, title, action, keys, tag; separators and submenus marked.
void dump(QMenu *menu, const QString &path, QStringList &lines)
{
    for (QAction *item : menu->actions()) {
        if (item->isSeparator()) {
            lines << path + " | ---";
        } else if (QMenu *sub = item->menu()) {
            lines << path + " | " + item->text() + " >";
            dump(sub, path + "/" + item->text(), lines);
        } else {
            lines << QStringList{path, item->text(), QString::fromLatin1(MenuItem::action(item)),
                                 item->shortcut().toString(QKeySequence::PortableText), QString::number(MenuItem::tag(item)),
                                 item->isVisible() ? "" : "hidden"}
                         .join(" | ")
                         .trimmed();
        }
    }
}

QStringList table(QMenuBar *bar)
{
    QStringList lines;
    for (QAction *top : bar->actions())
        dump(top->menu(), top->text(), lines);
    return lines;
}

} // namespace

TEST(MainMenu, MatchesTheGoldenTable)
{
    QApplication::setApplicationName(QStringLiteral("Lorewick"));
    QMainWindow window;
    const QStringList lines = table(MainMenu::make(&window, false));
    QFile golden(QStringLiteral(LW_TAVIX_TESTS "/menu-bar.txt"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    const QStringList expected = QString::fromUtf8(golden.readAll()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines, expected) << lines.join(u'\n').toStdString();
}

TEST(MainMenu, NoKeyIsUsedTwiceAndCheckForUpdatesShowsWithAnUpdater)
{
    QMainWindow window;
    QMenuBar *bar = MainMenu::make(&window, true);
    QSet<QString> keys;
    int items = 0;
    std::function<void(QMenu *)> count = [&](QMenu *menu) {
        for (QAction *item : menu->actions()) {
            if (item->menu()) {
                count(item->menu());
            } else if (!item->shortcut().isEmpty()) {
                ++items;
                keys.insert(item->shortcut().toString(QKeySequence::PortableText));
            }
        }
    };
    for (QAction *top : bar->actions())
        count(top->menu());
    EXPECT_EQ(keys.size(), items);
    EXPECT_TRUE(bar->actions().first()->menu()->actions()[1]->isVisible());
    EXPECT_EQ(bar->actions().first()->menu()->actions()[1]->text(), "Check for Updates…");
}
