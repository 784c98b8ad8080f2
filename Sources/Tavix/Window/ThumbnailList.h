#pragma once
// The sidebar's Pages list: a row per page with its thumbnail, the current page marked, the
// list following the page view. Rows are made and their pictures asked for only when seen.

#include "ThumbnailCell.h"
#include "ThumbnailStore.h"

#include <QHash>
#include <QListView>

class DocumentModel;

class ThumbnailList : public QListView {
    Q_OBJECT
public:
    static constexpr double cellWidth = 128;
    static constexpr double maxHeight = 240;
    static constexpr int rowSpacing = 12;

    explicit ThumbnailList(DocumentModel &model, QWidget *parent = nullptr);
    ~ThumbnailList() override;

    DocumentModel &documentModel() const { return m_model; }
    QModelIndex row(int index) const { return QListView::model()->index(index, 0); }
    // The row's picture when one is loaded, and the theme it was drawn in.
    struct Loaded {
        std::optional<QImage> image;
        std::optional<PageTheme> shownTheme;
        std::optional<ThumbnailCell::Version> version; // of the request made or answered last
        ThumbnailStore::Cancel cancel;
        bool pending = false;
    };
    const Loaded *loaded(int index) const;
    QSizeF pictureSize(int index) const;
    QString label(int index) const { return ThumbnailCell::label(m_labels, index); }
    // Asks for the row's picture unless the one it has or awaits is of the model's version.
    void load(int index);

protected:
    void showEvent(QShowEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void cancelUnseen();
    DocumentModel &m_model;
    QHash<int, Loaded> m_loaded;
    mutable QHash<int, QSizeF> m_sizes;
    QStringList m_labels;
    bool m_centred = false;
};
