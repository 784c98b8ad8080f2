#include "CommandRouter.h"

#include "DocumentController.h"
#include "MenuItem.h"
#include "Responder.h"
#include "TabGroup.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QWidget>

#include <memory>

namespace {

// The focus widget answers an action by an invokable method of its name ("copy:" calls copy()).
class FocusResponder : public Responder {
public:
    explicit FocusResponder(QWidget *widget) : m_widget(widget) {}
    bool respondsTo(const QByteArray &action) const override { return m_widget && method(action).isValid(); }
    void perform(const QByteArray &action, QAction *) override { method(action).invoke(m_widget); }
    bool validate(QAction *item) override { return m_widget->isEnabled() && respondsTo(MenuItem::action(item)); }

private:
    QMetaMethod method(const QByteArray &action) const
    {
        if (!action.endsWith(':'))
            return {};
        const QByteArray signature = action.chopped(1) + "()";
        const QMetaObject *meta = m_widget->metaObject();
        const int index = meta->indexOfMethod(signature.constData());
        return index < 0 ? QMetaMethod() : meta->method(index);
    }
    QPointer<QWidget> m_widget;
};

// The focus widget, when it is in `window` (a tab group's tab included).
QWidget *focusIn(QWidget *window)
{
    QWidget *focus = QApplication::focusWidget();
    return focus && window && (focus == window || window->isAncestorOf(focus)) ? focus : nullptr;
}

} // namespace

CommandRouter::CommandRouter() = default;

CommandRouter &CommandRouter::shared()
{
    static CommandRouter *router = new CommandRouter;
    return *router;
}

void CommandRouter::setApplicationResponders(const QList<Responder *> &responders)
{
    m_application = responders;
}

Responder *CommandRouter::target(const QByteArray &action, QWidget *window) const
{
    if (action.isEmpty())
        return nullptr;
    if (DocumentController *controller = DocumentController::shared())
        if (Document *document = controller->documentFor(window); document && document->respondsTo(action))
            return document;
    if (auto *group = qobject_cast<TabGroup *>(window); group && group->respondsTo(action))
        return group;
    for (Responder *responder : m_application)
        if (responder->respondsTo(action))
            return responder;
    return nullptr;
}

void CommandRouter::validate(QMenu *menu, QWidget *window) const
{
    QWidget *focus = focusIn(window);
    for (QAction *item : menu->actions()) {
        if (item->isSeparator())
            continue;
        if (QMenu *sub = item->menu()) {
            validate(sub, window);
            continue;
        }
        const QByteArray action = MenuItem::action(item);
        if (Responder *responder = target(action, window)) {
            item->setEnabled(responder->validate(item));
            continue;
        }
        FocusResponder focused(focus);
        item->setEnabled(focused.respondsTo(action) && focused.validate(item));
    }
}

void CommandRouter::validate(QMenuBar *bar, QWidget *window) const
{
    for (QAction *top : bar->actions())
        if (QMenu *menu = top->menu())
            validate(menu, window);
}

bool CommandRouter::perform(QAction *item, QWidget *window) const
{
    const QByteArray action = MenuItem::action(item);
    if (Responder *responder = target(action, window)) {
        if (!responder->validate(item))
            return false;
        responder->perform(action, item);
        return true;
    }
    FocusResponder focused(focusIn(window));
    if (!focused.respondsTo(action) || !focused.validate(item))
        return false;
    focused.perform(action, item);
    return true;
}

void CommandRouter::install(QMenuBar *bar, QWidget *window)
{
    const QPointer<QWidget> guard(window);
    const std::function<void(QMenu *)> wire = [&](QMenu *menu) {
        connect(menu, &QMenu::aboutToShow, this, [this, menu, guard] { validate(menu, guard); });
        for (QAction *item : menu->actions()) {
            if (QMenu *sub = item->menu())
                wire(sub);
            else if (!item->isSeparator())
                connect(item, &QAction::triggered, this, [this, item, guard] { perform(item, guard); });
        }
    };
    for (QAction *top : bar->actions())
        if (QMenu *menu = top->menu())
            wire(menu);
    validate(bar, window);
    if (!m_filtering) {
        // Shortcuts match only enabled items: the bar of the window a key goes to is validated as
        // the key arrives, before the shortcut is looked up.
        qApp->installEventFilter(this);
        m_filtering = true;
    }
}

namespace {

// The window of the object a key goes to. Keys reach the web engine's own objects too, whose
// types the sanitizer's type check cannot see and would take for broken ones.
__attribute__((no_sanitize("vptr"))) QWidget *windowOf(QObject *watched)
{
    return watched->isWidgetType() ? static_cast<QWidget *>(watched)->window() : QApplication::activeWindow();
}

} // namespace

bool CommandRouter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        QWidget *window = windowOf(watched);
        if (auto *main = qobject_cast<QMainWindow *>(window); main && main->menuWidget())
            if (auto *bar = qobject_cast<QMenuBar *>(main->menuWidget()))
                validate(bar, window);
    }
    return QObject::eventFilter(watched, event);
}
