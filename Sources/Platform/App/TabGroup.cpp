/*
 * Gathers document windows into tabbed top-level windows and answers the window commands for them.
 * m_windows, kept in tab order, links the tab bar to the stack: an index picks the window, and the
 * stack is addressed by that pointer. A change of the current tab leads through showCurrent() to
 * refresh(), which copies title, edited state and palette to the group. Windows leave through
 * remove(), when they close, are destroyed or are added to another group. A shared registry stamps
 * a group from a counter when it comes to the front; among groups with tabs, the highest stamp
 * marks the one new windows join.
 */
#include "TabGroup.h"

#include "CommandRouter.h"
#include "DocumentController.h"
#include "DocumentMainWindow.h"
#include "MenuItem.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

struct Entry {
    QPointer<TabGroup> group;
    quint64 front = 0; // when it last came to the front
};

// Every group in the order they were made.
QList<Entry> &registry()
{
    static QList<Entry> entries;
    return entries;
}

// Only grows, so a larger stamp means more recently in front. It is raised before use, so 0 is
// never handed out.
quint64 frontClock = 0;

constexpr int cascadeStep = 22;
const char listProperty[] = "lw.windowList";

// A window-modal dialog blocks the whole group: shown for a tab that is not selected, it first
// brings that tab forward, so the question is asked where it is seen.
class SheetWatcher : public QObject {
public:
    static void install()
    {
        static SheetWatcher *watcher = [] {
            auto *made = new SheetWatcher;
            qApp->installEventFilter(made);
            return made;
        }();
        Q_UNUSED(watcher);
    }

protected:
    // Events reach the web engine's own objects too, whose types the sanitizer cannot see.
    __attribute__((no_sanitize("vptr"))) bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto *shown = static_cast<QWidget *>(watched);
        if (!shown->isWindow() || shown->windowModality() != Qt::WindowModal)
            return false;
        // The dialog's parent may lie deep inside the document window, so the climb goes on until
        // it meets a window that is a tab.
        for (QWidget *up = shown->parentWidget(); up; up = up->parentWidget())
            if (auto *window = qobject_cast<DocumentMainWindow *>(up); window && TabGroup::of(window)) {
                TabGroup::bringForward(window);
                // The group raised, the question goes back above it (without a window manager
                // nothing keeps it there).
                QTimer::singleShot(0, shown, [shown] {
                    if (shown->isVisible())
                        shown->raise();
                });
                break;
            }
        return false;
    }
};

} // namespace

TabGroup::TabGroup()
{
    SheetWatcher::install();
    // A new group is stamped as front at once, but all() passes it over until it has a tab.
    registry().append({this, ++frontClock});

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new QWidget;
    m_header->setAutoFillBackground(true);
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_tabs = new QTabBar;
    m_tabs->setDocumentMode(true);
    m_tabs->setExpanding(true);
    m_tabs->setMovable(true);
    m_tabs->setTabsClosable(true);
    m_tabs->setElideMode(Qt::ElideMiddle);
    m_tabs->setContextMenuPolicy(Qt::CustomContextMenu);
    m_newTab = new QToolButton;
    m_newTab->setText(QStringLiteral("+"));
    m_newTab->setToolTip(QStringLiteral("New Tab"));
    m_newTab->setAutoRaise(true);
    row->addWidget(m_tabs, 1);
    row->addWidget(m_newTab);
    m_stack = new QStackedWidget;
    column->addWidget(m_header);
    column->addWidget(m_stack, 1);
    setCentralWidget(content);

    connect(m_tabs, &QTabBar::currentChanged, this, [this] { showCurrent(); });
    // Without this a dragged tab would leave m_windows in the old order, and its index would name
    // another window. The stack needs no reordering, as its pages are chosen by pointer.
    connect(m_tabs, &QTabBar::tabMoved, this, [this](int from, int to) { m_windows.move(from, to); });
    // The tab stays until the window accepts the close and emits closing; a refused close changes
    // nothing here.
    connect(m_tabs, &QTabBar::tabCloseRequested, this, [this](int index) {
        if (DocumentMainWindow *window = m_windows.value(index))
            window->close();
    });
    connect(m_tabs, &QTabBar::customContextMenuRequested, this, [this](const QPoint &at) {
        const int index = m_tabs->tabAt(at);
        if (index >= 0)
            tabMenu(index)->popup(m_tabs->mapToGlobal(at));
    });
    connect(m_newTab, &QToolButton::clicked, this, &TabGroup::newTab);
    // Installing validates the bar, which asks this group for its tabs.
    if (DocumentController *controller = DocumentController::shared())
        if (QMenuBar *bar = controller->makeMenuBar(this)) {
            setMenuBar(bar);
            CommandRouter::shared().install(bar, this);
        }
    refresh();
}

TabGroup::~TabGroup()
{
    registry().removeIf([this](const Entry &entry) { return !entry.group || entry.group == this; });
}

TabGroup *TabGroup::of(const QWidget *window)
{
    for (const Entry &entry : registry())
        if (entry.group && entry.group->indexOf(window) >= 0)
            return entry.group;
    return nullptr;
}

QList<TabGroup *> TabGroup::all()
{
    // Sorts a copy, so the registry keeps creation order for merging and the window list. Stamps
    // 3, 7 and 5 come out as 7, 5, 3. Emptied groups wait in the registry for their deletion and
    // are left out, so join() never adds a tab to one.
    QList<Entry> entries = registry();
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.front > b.front; });
    QList<TabGroup *> groups;
    for (const Entry &entry : entries)
        if (entry.group && !entry.group->m_windows.isEmpty())
            groups.append(entry.group);
    return groups;
}

TabGroup *TabGroup::join(DocumentMainWindow *window)
{
    TabGroup *group = all().value(0);
    if (!group) {
        group = new TabGroup;
        // The group takes the place the window was given.
        group->resize(window->size());
        group->move(window->pos());
    }
    // add() selects the new tab; the stamp then makes the group the front one even before an
    // activation event arrives.
    group->add(window);
    group->show();
    group->makeFront();
    return group;
}

void TabGroup::bringForward(QWidget *window)
{
    if (!window)
        return;
    TabGroup *group = of(window);
    if (group)
        group->select(static_cast<DocumentMainWindow *>(window));
    QWidget *shown = group ? group : window;
    // Clears only the minimised bit, so a maximised or full-screen window comes back in that
    // state.
    if (shown->isMinimized())
        shown->setWindowState(shown->windowState() & ~Qt::WindowMinimized);
    shown->show();
    shown->raise();
    shown->activateWindow();
    if (group)
        group->makeFront();
}

void TabGroup::makeFront()
{
    for (Entry &entry : registry())
        if (entry.group == this)
            entry.front = ++frontClock;
}

// nullptr without tabs: the bar's index is then -1, and QList::value() answers an index out of
// range with a null pointer.
DocumentMainWindow *TabGroup::currentWindow() const { return m_windows.value(m_tabs->currentIndex()); }

void TabGroup::add(DocumentMainWindow *window)
{
    if (!window || indexOf(window) >= 0)
        return;
    // A window belongs to one group at a time. The old group drops its connections and event
    // filter first, or a later close would reach both.
    if (TabGroup *old = of(window))
        old->remove(window);
    // List and stack are filled before the tab is made: the first tab of an empty bar becomes
    // current at once, and showCurrent() then looks its window up here.
    m_windows.append(window);
    m_stack->addWidget(window);
    window->installEventFilter(this);
    connect(window, &DocumentMainWindow::closing, this, [this, window] { remove(window); });
    connect(window, &QObject::destroyed, this, [this](QObject *gone) { remove(gone, true); });
    const int index = m_tabs->addTab(QString());
    refreshTab(index);
    m_tabs->setCurrentIndex(index);
    showCurrent();
}

int TabGroup::indexOf(const QObject *window) const
{
    const auto at = std::find(m_windows.begin(), m_windows.end(), window);
    return at == m_windows.end() ? -1 : int(at - m_windows.begin());
}

void TabGroup::remove(QObject *window, bool destroyed)
{
    const int index = indexOf(window);
    if (index < 0)
        return;
    // The list shrinks before the tab goes, because removeTab() can emit currentChanged and
    // showCurrent() needs list and bar to have the same indexes.
    DocumentMainWindow *leaving = m_windows.takeAt(index);
    disconnect(window, nullptr, this, nullptr);
    // A window being destroyed is no widget any more and has left the stack by itself.
    if (!destroyed) {
        leaving->removeEventFilter(this);
        // The window stays a child of this stack. In a move, add() gives it a new parent before an
        // emptied group is deleted.
        m_stack->removeWidget(leaving);
    }
    m_tabs->removeTab(index);
    // Deletion is deferred because this can run inside a signal the window is still emitting, or
    // under this group's own closeEvent().
    if (m_windows.isEmpty()) {
        hide();
        deleteLater();
        return;
    }
    showCurrent();
}

void TabGroup::select(DocumentMainWindow *window)
{
    const int index = int(m_windows.indexOf(window));
    if (index >= 0)
        m_tabs->setCurrentIndex(index);
}

void TabGroup::selectNext()
{
    if (!m_windows.isEmpty())
        m_tabs->setCurrentIndex((m_tabs->currentIndex() + 1) % int(m_windows.size()));
}

void TabGroup::selectPrevious()
{
    // Adding the size keeps the sum from going negative: from the first of three tabs, (0 + 3 - 1)
    // % 3 gives 2, the last.
    if (!m_windows.isEmpty())
        m_tabs->setCurrentIndex((m_tabs->currentIndex() + int(m_windows.size()) - 1) % int(m_windows.size()));
}

void TabGroup::mergeAll()
{
    // add() selects every tab it takes in, so the selection is put back at the end.
    DocumentMainWindow *selected = currentWindow();
    // Works on a copy of the registry, in creation order. windows() returns a copy as well, so it
    // stays whole while add() empties the group it came from.
    for (const Entry &entry : QList<Entry>(registry())) {
        if (!entry.group || entry.group == this)
            continue;
        for (DocumentMainWindow *window : entry.group->windows())
            add(window);
    }
    select(selected);
}

TabGroup *TabGroup::moveToNewWindow(DocumentMainWindow *window)
{
    if (m_windows.size() < 2 || indexOf(window) < 0)
        return nullptr;
    auto *group = new TabGroup;
    group->resize(size());
    group->move(pos() + QPoint(cascadeStep, cascadeStep));
    group->add(window);
    group->show();
    bringForward(window);
    return group;
}

bool TabGroup::tabBarShown() const { return m_windows.size() >= 2 || m_tabBarAsked; }

void TabGroup::setTabBarAsked(bool asked)
{
    m_tabBarAsked = asked;
    refresh();
}

QMenu *TabGroup::tabMenu(int index)
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *move = menu->addAction(QStringLiteral("Move Tab to New Window"));
    move->setEnabled(m_windows.size() >= 2);
    // The window is held, not its index: tabs can move or close while the menu is open, and the
    // pointer turns null if the window is destroyed.
    const QPointer<DocumentMainWindow> window(m_windows.value(index));
    connect(move, &QAction::triggered, this, [this, window] {
        if (window)
            moveToNewWindow(window);
    });
    return menu;
}

void TabGroup::newTab()
{
    // The files chosen join the front group: this one.
    makeFront();
    // perform() takes an item, so a temporary one is made for the button. It is deleted right
    // after the call, so a handler must not keep it.
    QAction *item = MenuItem::make(this, m_newTab->toolTip(), "newWindowForTab:");
    CommandRouter::shared().perform(item, this);
    delete item;
}

void TabGroup::showCurrent()
{
    if (DocumentMainWindow *window = currentWindow())
        m_stack->setCurrentWidget(window);
    refresh();
}

void TabGroup::refresh()
{
    m_header->setVisible(tabBarShown());
    DocumentMainWindow *window = currentWindow();
    if (!window)
        return;
    // As a page of the stack the window shows no title bar of its own, so the group copies both
    // parts: the text and the modified flag that Qt combines with it.
    setWindowTitle(window->windowTitle());
    setWindowModified(window->isWindowModified());
    // The tab's own look (a dark page theme) reaches the group's bars; the other tabs keep theirs.
    const QPalette look = window->testAttribute(Qt::WA_SetPalette) ? window->palette() : QPalette();
    // For a window without its own palette this is a default QPalette, which takes back the
    // colours a previously selected tab left here.
    m_header->setPalette(look);
    if (QWidget *bar = menuWidget())
        bar->setPalette(look);
}

void TabGroup::refreshTab(int index)
{
    if (DocumentMainWindow *window = m_windows.value(index)) {
        // Uses the document's title rather than windowTitle(), so the tab keeps its name while the
        // window's title is hidden.
        m_tabs->setTabText(index, window->documentTitle());
        m_tabs->setTabToolTip(index, window->documentTitle());
    }
}

bool TabGroup::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Qt sends these to the window itself, and the group learns of them through this filter. A
    // background tab updates just its label, the selected one the group's title and bars as well.
    if (type == QEvent::WindowTitleChange || type == QEvent::ModifiedChange || type == QEvent::PaletteChange) {
        const int index = indexOf(watched);
        if (index >= 0) {
            refreshTab(index);
            if (index == m_tabs->currentIndex())
                refresh();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TabGroup::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        makeFront();
    return QMainWindow::event(event);
}

void TabGroup::closeEvent(QCloseEvent *event)
{
    // The window's close button closes the selected tab, with its question; the last tab takes
    // the group along.
    event->ignore();
    // Even for the last tab the close event stays ignored; the group goes through remove() once
    // the window accepts.
    if (DocumentMainWindow *window = currentWindow())
        window->close();
}

void TabGroup::attachWindowsMenu(QMenu *menu)
{
    connect(menu, &QMenu::aboutToShow, menu, [menu] {
        // Only items marked by an earlier filling go; the menu's other items lack the property.
        // actions() returns a copy, so removing inside the loop does not upset it.
        for (QAction *item : menu->actions())
            if (item->property(listProperty).toBool()) {
                menu->removeAction(item);
                item->deleteLater();
            }
        QList<DocumentMainWindow *> windows;
        for (const Entry &entry : registry())
            if (entry.group)
                windows += entry.group->windows();
        if (windows.isEmpty())
            return;
        menu->addSeparator()->setProperty(listProperty, true);
        for (DocumentMainWindow *window : windows) {
            QAction *item = MenuItem::make(menu, window->documentTitle(), "makeKeyAndOrderFront:");
            item->setProperty(listProperty, true);
            item->setData(QVariant::fromValue(static_cast<QObject *>(window)));
            menu->addAction(item);
            const QPointer<QWidget> owner(menu->parentWidget() ? menu->parentWidget()->window() : nullptr);
            connect(item, &QAction::triggered, menu, [item, owner] { CommandRouter::shared().perform(item, owner); });
        }
    });
}

namespace {

// The window a window-list item stands for, while it is still a tab.
DocumentMainWindow *listed(const QAction *item)
{
    auto *window = qobject_cast<DocumentMainWindow *>(item ? item->data().value<QObject *>() : nullptr);
    return window && TabGroup::of(window) ? window : nullptr;
}

} // namespace

bool TabGroup::respondsTo(const QByteArray &action) const
{
    // Each name here needs its branch in perform(); without one the command would be claimed and
    // do nothing. Whether it applies at the moment is for validate() to say.
    static const QList<QByteArray> actions = {"performMiniaturize:", "performZoom:",    "selectPreviousTab:",
                                              "selectNextTab:",      "mergeAllWindows:", "arrangeInFront:",
                                              "toggleTabBar:",       "toggleFullScreen:", "makeKeyAndOrderFront:"};
    return actions.contains(action);
}

void TabGroup::perform(const QByteArray &action, QAction *item)
{
    if (action == "performMiniaturize:") {
        showMinimized();
    } else if (action == "performZoom:") {
        setWindowState(windowState() ^ Qt::WindowMaximized);
    } else if (action == "selectPreviousTab:") {
        selectPrevious();
    } else if (action == "selectNextTab:") {
        selectNext();
    } else if (action == "mergeAllWindows:") {
        mergeAll();
    } else if (action == "arrangeInFront:") {
        // all() starts with the front group, so raising runs backwards: for A, B, C it raises C,
        // B, A and the order among them survives. This group then goes on top.
        const QList<TabGroup *> groups = all();
        for (auto at = groups.rbegin(); at != groups.rend(); ++at)
            (*at)->raise();
        raise();
        activateWindow();
    } else if (action == "toggleTabBar:") {
        // With one tab, shown means asked for, so this toggles. With two or more it only clears
        // the request and the bar stays.
        setTabBarAsked(!tabBarShown());
    } else if (action == "toggleFullScreen:") {
        setWindowState(windowState() ^ Qt::WindowFullScreen);
    } else if (action == "makeKeyAndOrderFront:") {
        bringForward(listed(item));
    }
}

bool TabGroup::validate(QAction *item)
{
    const QByteArray action = MenuItem::action(item);
    if (action == "selectPreviousTab:" || action == "selectNextTab:")
        return m_windows.size() >= 2;
    if (action == "mergeAllWindows:")
        return all().size() >= 2;
    if (action == "toggleTabBar:") {
        item->setText(tabBarShown() ? QStringLiteral("Hide Tab Bar") : QStringLiteral("Show Tab Bar"));
        // With two tabs or more the bar stays.
        return m_windows.size() < 2;
    }
    if (action == "toggleFullScreen:") {
        item->setText(isFullScreen() ? QStringLiteral("Exit Full Screen") : QStringLiteral("Enter Full Screen"));
        return true;
    }
    if (action == "makeKeyAndOrderFront:") {
        DocumentMainWindow *window = listed(item);
        const TabGroup *front = all().value(0);
        // Only the front window's item carries a mark.
        const bool inFront = window && front && front->currentWindow() == window;
        // Making the item uncheckable, not just unchecked, leaves no empty check box beside the
        // other windows.
        item->setCheckable(inFront);
        item->setChecked(inFront);
        return window != nullptr;
    }
    return true;
}
