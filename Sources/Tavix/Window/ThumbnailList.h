#pragma once
// The sidebar's Pages list: a row per page with its thumbnail, the current page marked, the
// list following the page view. Rows are made and their pictures asked for only when seen.

#include "ThumbnailCell.h"
#include "ThumbnailLoads.h"

#include <QListView>

class DocumentModel;

class ThumbnailList : public QListView {
    Q_OBJECT
public:
    static constexpr double cellWidth = 128;
    static constexpr double maxHeight = 240;
    static constexpr int rowSpacing = 12;

    explicit ThumbnailList(DocumentModel &model, QWidget *parent = nullptr);

    DocumentModel &documentModel() const { return m_model; }
    QModelIndex row(int index) const { return QListView::model()->index(index, 0); }
    ThumbnailLoads &loads() { return m_loads; }
    QSizeF pictureSize(int index) const;
    QString label(int index) const { return ThumbnailCell::label(m_labels, index); }
    // The row under a page drag.
    std::optional<int> target;

protected:
    void showEvent(QShowEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    DocumentModel &m_model;
    ThumbnailLoads m_loads;
    std::optional<QPoint> m_press;
    mutable QHash<int, QSizeF> m_sizes;
    QStringList m_labels;
    bool m_centred = false;
};
