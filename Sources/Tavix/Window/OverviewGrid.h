#pragma once
// The page overview: every page's thumbnail in a grid over the page area, rows standing on a
// common baseline, the current page marked. Arrow keys, Home and End move the current page,
// a click or Return or Escape closes it, the slider in the corner picks the thumbnail size, and
// cells take page drags.

#include "ThumbnailLoads.h"

#include <TavixViewer/OverviewMove.h>

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>

class DocumentModel;
class QSlider;

class OverviewGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr double padding = 24;
    static constexpr double columnSpacing = 20;
    static constexpr double rowSpacing = 22;

    explicit OverviewGrid(DocumentModel &model, QWidget *parent = nullptr);

    // TAVIX_OVERVIEW_KEYS is set (read once): cells then record their tops.
    static bool measures();
    // The top of each laid-out cell, by page index, while measuring.
    static QHash<int, double> &cellTops();
    // How many recorded cells stand on the first row; 0 without page 0.
    static int measuredColumns();

    int columns() const { return m_columns; }
    int pageCount() const { return int(m_pages.size()); }
    const QStringList &labels() const { return m_labels; }
    bool isCurrent(int index) const;
    // Goes to the page and closes the overview, as a click on its cell does.
    void open(int index);
    // Each page's cell (its picture box and label) in content coordinates.
    QRectF cellRect(int index) const;
    // The picture box of a cell, in viewport coordinates.
    QRectF pictureRect(int index) const;
    int cellAt(QPointF viewPoint) const;
    QSlider *sizeSlider() const { return m_slider; }
    ThumbnailLoads &loads() { return m_loads; }
    // The cell under a page drag.
    std::optional<int> target;
    // Handled keys, also on repeat; true when the key is the overview's.
    bool key(int key);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool event(QEvent *event) override;

private:
    void relayout();
    void sizeChanged();
    void pageChanged();
    // Centred, or with the least movement.
    void scrollToCell(int index, bool centre);
    void placeSlider();
    void updateScrollBars();
    QPointF offset() const;

    DocumentModel &m_model;
    ThumbnailLoads m_loads;
    QStringList m_labels;
    QList<QSizeF> m_pages;
    QList<QRectF> m_cells; // picture boxes, content coordinates
    QList<QRectF> m_labelRects;
    double m_height = 0;
    int m_columns = 1;
    bool m_keyed = false;
    std::optional<QPoint> m_press;
    QWidget *m_sizeControl = nullptr;
    QSlider *m_slider = nullptr;
};
