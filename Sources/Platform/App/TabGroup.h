#pragma once
// A window that holds document windows as tabs: the menu bar, a tab bar (shown with two or more
// tabs, or while asked for) with a new-tab button, and the selected document window under it, with
// its own toolbar. A new document window joins the front group; the last tab to close takes its
// group along. The group's title and look are those of its selected tab. The group answers the
// window commands: minimise, zoom, next and previous tab, merging, the tab bar, full screen, Bring
// All to Front and the window list.

#include "Responder.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>

class DocumentMainWindow;
class QMenu;
class QStackedWidget;
class QTabBar;
class QToolButton;

class TabGroup : public QMainWindow, public Responder {
    Q_OBJECT
public:
    TabGroup();
    ~TabGroup() override;

    // The group `window` is a tab of, or nullptr.
    static TabGroup *of(const QWidget *window);
    // Every group, the front one first.
    static QList<TabGroup *> all();
    // Makes `window` the selected tab of the front group, or of a new group in the window's place.
    static TabGroup *join(DocumentMainWindow *window);
    // Selects the window's tab and brings its group to the front (a window outside groups itself).
    static void bringForward(QWidget *window);
    // The Window menu's list of the open document windows, filled each time `menu` opens.
    static void attachWindowsMenu(QMenu *menu);

    QList<DocumentMainWindow *> windows() const { return m_windows; }
    DocumentMainWindow *currentWindow() const;
    void add(DocumentMainWindow *window);
    void select(DocumentMainWindow *window);
    // The next and previous tab, wrapping round.
    void selectNext();
    void selectPrevious();
    // Takes every other group's tabs, in order; the emptied groups go.
    void mergeAll();
    // A new group of its own for the tab, beside this one; none for a group's only tab.
    TabGroup *moveToNewWindow(DocumentMainWindow *window);
    // Puts this group in front of the others, for the next window that joins.
    void makeFront();

    QTabBar *tabBar() const { return m_tabs; }
    QToolButton *newTabButton() const { return m_newTab; }
    bool tabBarShown() const;
    bool tabBarAsked() const { return m_tabBarAsked; }
    void setTabBarAsked(bool asked);
    // The tab's context menu ("Move Tab to New Window"), as shown for the tab at `index`.
    QMenu *tabMenu(int index);

    bool respondsTo(const QByteArray &action) const override;
    void perform(const QByteArray &action, QAction *item) override;
    bool validate(QAction *item) override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    int indexOf(const QObject *window) const;
    void remove(QObject *window, bool destroyed = false);
    void showCurrent();
    void refresh();
    void refreshTab(int index);
    void newTab();

    QTabBar *m_tabs;
    QToolButton *m_newTab;
    QWidget *m_header;
    QStackedWidget *m_stack;
    QList<DocumentMainWindow *> m_windows;
    bool m_tabBarAsked = false;
};
