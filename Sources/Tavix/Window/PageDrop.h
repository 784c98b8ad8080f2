#pragma once
// Page drag and drop between the thumbnails of one window: a drag carries the window model's
// one-time token as plain text, and a cell takes a drop only of that token. `target` belongs to
// the list or grid and tells which cell shows the insertion bar.

#include <QRectF>

#include <optional>

class DocumentModel;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QPainter;
class QPalette;
class QWidget;

struct PageDrop {
    DocumentModel &model;
    int onto;
    std::optional<int> &target;

    // Only while this window drags a page, and only plain text.
    bool validate(const QMimeData &data) const;
    void entered() { target = onto; }
    // Forbidden over the dragged page itself.
    bool allowed() const;
    // Leaves a target another cell set alone.
    void exited();
    // Answers at once; the text reaches the model on a later turn.
    bool perform(const QMimeData &data);

    // A list's or grid's drag events, `over` the index of the cell under the pointer or −1.
    static void enter(DocumentModel &model, std::optional<int> &target, int over, QDragEnterEvent &event);
    static void move(DocumentModel &model, std::optional<int> &target, int over, QDragMoveEvent &event);
    static void leave(DocumentModel &model, std::optional<int> &target, QDragLeaveEvent &event);
    static void drop(DocumentModel &model, std::optional<int> &target, int over, QDropEvent &event);

    // Starts the drag of page `index` from `source` with the model's token.
    static void start(DocumentModel &model, int index, QWidget &source);
    // The insertion bar of cell `cell` (its rectangle) while `target` is it: after the cell when the
    // dragged page lies before it, else before it; across the cell in a list, down its side in a grid.
    static std::optional<QRectF> bar(const DocumentModel &model, int index, const std::optional<int> &target,
                                     const QRectF &cell, bool across);
    // Draws that bar, when there is one, in the accent colour.
    static void paintBar(QPainter &painter, const QPalette &palette, const DocumentModel &model, int index,
                         const std::optional<int> &target, const QRectF &cell, bool across);
};
