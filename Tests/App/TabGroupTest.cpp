#include "TextDocuments.h"

#include <App/CommandRouter.h>
#include <App/MenuItem.h>
#include <App/TabGroup.h>
#include <App/UndoManager.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>

#include <gtest/gtest.h>

namespace {

// Text documents whose groups carry the window commands and the window list.
class GroupController : public TextController {
public:
    QMenuBar *makeMenuBar(QMainWindow *window) override
    {
        auto *bar = new QMenuBar(window);
        auto *menu = new QMenu("Window", window);
        for (const char *action : {"selectPreviousTab:", "selectNextTab:", "mergeAllWindows:", "toggleTabBar:",
                                   "toggleFullScreen:", "performMiniaturize:", "arrangeInFront:"})
            menu->addAction(MenuItem::make(window, action, action));
        TabGroup::attachWindowsMenu(menu);
        bar->addMenu(menu);
        return bar;
    }
};

struct Groups : ::testing::Test {
    GroupController controller;

    Document *open(const QString &name)
    {
        const QString path = controller.folder.filePath(name);
        QFile(path).open(QIODevice::WriteOnly);
        return openNow(controller, path);
    }
    static DocumentMainWindow *windowOf(Document *document) { return document->windows().value(0); }
    static QMenu *windowMenu(TabGroup *group)
    {
        return qobject_cast<QMenuBar *>(group->menuWidget())->actions().first()->menu();
    }
    // The group's item of `action`, validated as before its menu opens.
    static QAction *item(TabGroup *group, const QByteArray &action)
    {
        QMenu *menu = windowMenu(group);
        CommandRouter::shared().validate(menu, group);
        for (QAction *each : menu->actions())
            if (MenuItem::action(each) == action)
                return each;
        return nullptr;
    }
    static bool perform(TabGroup *group, const QByteArray &action)
    {
        return CommandRouter::shared().perform(item(group, action), group);
    }
    static QStringList tabs(TabGroup *group)
    {
        QStringList titles;
        for (int i = 0; i < group->tabBar()->count(); ++i)
            titles << group->tabBar()->tabText(i);
        return titles;
    }
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void TearDown() override
    {
        for (Document *document : controller.documents())
            document->close();
        settle();
        EXPECT_TRUE(TabGroup::all().isEmpty());
    }
};

} // namespace

TEST_F(Groups, NewWindowsJoinTheFrontGroupAndAMovedTabMakesANewOne)
{
    Document *a = open("a.txt");
    Document *b = open("b.txt");
    ASSERT_TRUE(a && b);
    TabGroup *group = TabGroup::of(windowOf(a));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(TabGroup::of(windowOf(b)), group);
    EXPECT_EQ(tabs(group), QStringList({"a.txt", "b.txt"}));
    EXPECT_EQ(group->currentWindow(), windowOf(b));
    EXPECT_EQ(group->windowTitle(), "b.txt[*]");
    // Commands go to the selected tab's document.
    EXPECT_EQ(CommandRouter::shared().target("saveDocument:", group), b);

    // A moved tab makes a group of its own, which is now in front: the next window joins it.
    EXPECT_EQ(group->tabMenu(0)->actions().first()->text(), "Move Tab to New Window");
    group->tabMenu(0)->actions().first()->trigger();
    TabGroup *moved = TabGroup::of(windowOf(a));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, group);
    EXPECT_EQ(tabs(group), QStringList({"b.txt"}));
    EXPECT_EQ(TabGroup::all(), QList<TabGroup *>({moved, group}));
    Document *c = open("c.txt");
    EXPECT_EQ(TabGroup::of(windowOf(c)), moved);
    EXPECT_EQ(tabs(moved), QStringList({"a.txt", "c.txt"}));
    // A group's only tab stays.
    EXPECT_FALSE(group->tabMenu(0)->actions().first()->isEnabled());
    EXPECT_EQ(group->moveToNewWindow(windowOf(b)), nullptr);

    // Merging gathers every tab in the group it was asked in; the others go.
    const QPointer<TabGroup> emptied(group);
    EXPECT_TRUE(item(moved, "mergeAllWindows:")->isEnabled());
    EXPECT_TRUE(perform(moved, "mergeAllWindows:"));
    settle();
    EXPECT_TRUE(emptied.isNull());
    EXPECT_EQ(TabGroup::all(), QList<TabGroup *>({moved}));
    EXPECT_EQ(tabs(moved), QStringList({"a.txt", "c.txt", "b.txt"}));
    EXPECT_EQ(moved->currentWindow(), windowOf(c));
    EXPECT_FALSE(item(moved, "mergeAllWindows:")->isEnabled());
}

TEST_F(Groups, TheLastTabClosingTakesItsGroupAndTheTabBarFollowsTheCount)
{
    Document *a = open("a.txt");
    Document *b = open("b.txt");
    ASSERT_TRUE(a && b);
    const QPointer<TabGroup> group(TabGroup::of(windowOf(a)));
    group->show();
    EXPECT_TRUE(group->tabBarShown());
    EXPECT_FALSE(item(group, "toggleTabBar:")->isEnabled());
    EXPECT_EQ(item(group, "toggleTabBar:")->text(), "Hide Tab Bar");

    // Closing a tab is closing its window; the bar goes with the second tab.
    EXPECT_TRUE(windowOf(b)->close());
    settle();
    EXPECT_EQ(tabs(group), QStringList({"a.txt"}));
    EXPECT_EQ(group->currentWindow(), windowOf(a));
    EXPECT_FALSE(group->tabBar()->isVisibleTo(group));
    QAction *toggle = item(group, "toggleTabBar:");
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_EQ(toggle->text(), "Show Tab Bar");
    toggle->trigger();
    EXPECT_TRUE(group->tabBar()->isVisibleTo(group));
    EXPECT_EQ(item(group, "toggleTabBar:")->text(), "Hide Tab Bar");
    item(group, "toggleTabBar:")->trigger();
    EXPECT_FALSE(group->tabBar()->isVisibleTo(group));

    // An edited document asks first; Cancel keeps the tab, and the group.
    a->undoManager()->updateChangeCount(UndoManager::Change::Done);
    EXPECT_FALSE(group->close());
    settle();
    auto *box = windowOf(a)->findChild<QMessageBox *>();
    ASSERT_NE(box, nullptr);
    box->reject();
    settle();
    EXPECT_FALSE(group.isNull());
    a->undoManager()->updateChangeCount(UndoManager::Change::Cleared);
    group->close();
    settle();
    EXPECT_TRUE(group.isNull());
    EXPECT_TRUE(controller.documents().isEmpty());
}

TEST_F(Groups, NextAndPreviousTabWrapRound)
{
    Document *a = open("a.txt");
    Document *b = open("b.txt");
    Document *c = open("c.txt");
    ASSERT_TRUE(a && b && c);
    TabGroup *group = TabGroup::of(windowOf(a));
    const struct {
        const char *action;
        Document *from, *to;
    } cases[] = {
        {"selectNextTab:", c, a},     {"selectNextTab:", a, b},     {"selectPreviousTab:", b, a},
        {"selectPreviousTab:", a, c}, {"selectPreviousTab:", c, b},
    };
    for (const auto &step : cases) {
        ASSERT_EQ(group->currentWindow(), windowOf(step.from)) << step.action;
        EXPECT_TRUE(perform(group, step.action));
        EXPECT_EQ(group->currentWindow(), windowOf(step.to)) << step.action;
        EXPECT_EQ(CommandRouter::shared().target("saveDocument:", group), step.to);
    }
    // One tab: nothing to switch to.
    b->close();
    c->close();
    settle();
    EXPECT_FALSE(item(group, "selectNextTab:")->isEnabled());
}

TEST_F(Groups, TheWindowListBringsItsTabForward)
{
    Document *a = open("a.txt");
    Document *b = open("b.txt");
    ASSERT_TRUE(a && b);
    TabGroup *group = TabGroup::of(windowOf(a));
    QMenu *menu = windowMenu(group);
    emit menu->aboutToShow();
    emit menu->aboutToShow(); // a second opening lists them once
    QStringList listed;
    QAction *first = nullptr;
    for (QAction *each : menu->actions())
        if (MenuItem::action(each) == "makeKeyAndOrderFront:") {
            listed << each->text();
            first = first ? first : each;
        }
    EXPECT_EQ(listed, QStringList({"a.txt", "b.txt"}));
    CommandRouter::shared().validate(menu, group);
    ASSERT_TRUE(first && first->isEnabled());
    EXPECT_FALSE(first->isChecked());
    first->trigger();
    EXPECT_EQ(group->currentWindow(), windowOf(a));
    CommandRouter::shared().validate(menu, group);
    EXPECT_TRUE(first->isChecked());
}

TEST_F(Groups, FullScreenAndMinimiseGoToTheGroup)
{
    Document *a = open("a.txt");
    ASSERT_TRUE(a);
    TabGroup *group = TabGroup::of(windowOf(a));
    EXPECT_EQ(item(group, "toggleFullScreen:")->text(), "Enter Full Screen");
    EXPECT_TRUE(perform(group, "toggleFullScreen:"));
    EXPECT_TRUE(group->isFullScreen());
    EXPECT_EQ(item(group, "toggleFullScreen:")->text(), "Exit Full Screen");
    EXPECT_TRUE(perform(group, "toggleFullScreen:"));
    EXPECT_FALSE(group->isFullScreen());
    EXPECT_EQ(item(group, "toggleFullScreen:")->text(), "Enter Full Screen");
    EXPECT_TRUE(perform(group, "performMiniaturize:"));
    EXPECT_TRUE(group->isMinimized());
    TabGroup::bringForward(windowOf(a));
    EXPECT_FALSE(group->isMinimized());
}

TEST_F(Groups, QuittingWithAnEditedBackgroundTabBringsItForwardToAsk)
{
    Document *a = open("a.txt");
    Document *b = open("b.txt");
    ASSERT_TRUE(a && b);
    TabGroup *group = TabGroup::of(windowOf(a));
    a->undoManager()->updateChangeCount(UndoManager::Change::Done);
    ASSERT_EQ(group->currentWindow(), windowOf(b));
    std::optional<bool> quit;
    controller.reviewAndCloseAll([&](bool all) { quit = all; });
    settle();
    auto *box = windowOf(a)->findChild<QMessageBox *>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(group->currentWindow(), windowOf(a));
    for (QAbstractButton *button : box->buttons())
        if (button->text() == QStringLiteral("Don’t Save"))
            button->click();
    settle();
    EXPECT_EQ(quit, true);
    EXPECT_TRUE(controller.documents().isEmpty());
}
