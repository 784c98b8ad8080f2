#include "ResultsOutline.h"

#include <QKeyEvent>
#include <QMouseEvent>

ResultsOutline::ResultsOutline(QWidget *parent) : QTreeView(parent)
{
    setHeaderHidden(true);
    setUniformRowHeights(false);
    setWordWrap(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAccessibleName(QStringLiteral("Results"));
}

void ResultsOutline::keyPressEvent(QKeyEvent *event)
{
    const bool opens = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (opens && selectionModel() && selectionModel()->hasSelection() && onReturn) {
        onReturn();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void ResultsOutline::mouseReleaseEvent(QMouseEvent *event)
{
    QTreeView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && onClick)
        onClick(indexAt(event->position().toPoint()));
}

void ResultsOutline::resizeEvent(QResizeEvent *event)
{
    QTreeView::resizeEvent(event);
    // Wrapped snippets change height with the width.
    scheduleDelayedItemsLayout();
}
