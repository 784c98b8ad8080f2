#include "OverviewAccess.h"

#include "OverviewGrid.h"
#include "ThumbnailCell.h"

#include <QPointer>

#include <mutex>

namespace {

class CellAccess : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    CellAccess(OverviewGrid *grid, int index) : m_grid(grid), m_index(index) {}

    bool isValid() const override { return m_grid && m_index < m_grid->pageCount(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_grid ? m_grid->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_grid.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && m_grid ? ThumbnailCell::accessibleName(m_grid->labels(), m_index) : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!m_grid)
            return {};
        const QRect cell = m_grid->pictureRect(m_index).toAlignedRect();
        return QRect(m_grid->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.selectable = true;
        state.selected = m_grid && m_grid->isCurrent(m_index);
        state.invisible = !m_grid || !m_grid->viewport()->rect().intersects(m_grid->pictureRect(m_index).toAlignedRect());
        return state;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        if (name == pressAction() && isValid())
            m_grid->open(m_index);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<OverviewGrid> m_grid;
    int m_index;
};

} // namespace

OverviewAccess::OverviewAccess(OverviewGrid *grid) : QAccessibleWidget(grid, QAccessible::List) {}

OverviewAccess::~OverviewAccess()
{
    for (QAccessible::Id id : std::as_const(m_cells))
        QAccessible::deleteAccessibleInterface(id);
}

void OverviewAccess::install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QAccessible::installFactory([](const QString &name, QObject *object) -> QAccessibleInterface * {
            auto *grid = qobject_cast<OverviewGrid *>(object);
            return name == QLatin1String("OverviewGrid") && grid ? new OverviewAccess(grid) : nullptr;
        });
    });
}

OverviewGrid *OverviewAccess::grid() const { return static_cast<OverviewGrid *>(widget()); }

int OverviewAccess::childCount() const { return grid()->pageCount() + QAccessibleWidget::childCount(); }

QAccessibleInterface *OverviewAccess::child(int index) const
{
    const int pages = grid()->pageCount();
    if (index < 0)
        return nullptr;
    if (index >= pages)
        return QAccessibleWidget::child(index - pages);
    auto it = m_cells.find(index);
    if (it == m_cells.end())
        it = m_cells.insert(index, QAccessible::registerAccessibleInterface(new CellAccess(grid(), index)));
    return QAccessible::accessibleInterface(*it);
}

int OverviewAccess::indexOfChild(const QAccessibleInterface *child) const
{
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it)
        if (QAccessible::accessibleInterface(it.value()) == child)
            return it.key();
    const int own = QAccessibleWidget::indexOfChild(child);
    return own < 0 ? -1 : grid()->pageCount() + own;
}

QAccessibleInterface *OverviewAccess::childAt(int x, int y) const
{
    // The size control lies over the cells of the corner.
    QAccessibleInterface *viewport = nullptr;
    for (int i = 0; i < QAccessibleWidget::childCount(); ++i) {
        QAccessibleInterface *own = QAccessibleWidget::child(i);
        if (!own || own->state().invisible || !own->rect().contains(x, y))
            continue;
        if (own->object() != grid()->viewport())
            return own;
        viewport = own;
    }
    const int cell = grid()->cellAt(grid()->viewport()->mapFromGlobal(QPoint(x, y)));
    return cell >= 0 ? child(cell) : viewport;
}
