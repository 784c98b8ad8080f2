#pragma once
// The page overview as assistive technology sees it: the grid a list whose children are one
// button per page ("Page " and the page's label, selected for the current page; pressing opens
// the page), followed by the grid's own controls. The grid paints its cells, so they are made here.

#include <QAccessibleWidget>
#include <QHash>

class OverviewGrid;

class OverviewAccess : public QAccessibleWidget {
public:
    explicit OverviewAccess(OverviewGrid *grid);
    ~OverviewAccess() override;

    // Answers this interface for every OverviewGrid; installed once with the first grid.
    static void install();

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;

    OverviewGrid *grid() const;

private:
    mutable QHash<int, QAccessible::Id> m_cells;
};
