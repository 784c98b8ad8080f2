#pragma once
// The pictures a list or grid of thumbnail cells has loaded or awaits, by page index: a cell asks
// again when the theme drawn or the pages' edit count moved on, and a cell scrolled away cancels
// what it awaits. GUI thread.

#include "ThumbnailCell.h"
#include "ThumbnailStore.h"

#include <QHash>

#include <functional>

class DocumentModel;

class ThumbnailLoads {
public:
    struct Loaded {
        std::optional<QImage> image;
        std::optional<PageTheme> shownTheme;
        std::optional<ThumbnailCell::Version> version; // of the request made or answered last
        ThumbnailStore::Cancel cancel;
        bool pending = false;
    };

    // `arrived` is called with the index of a cell whose picture came.
    ThumbnailLoads(DocumentModel &model, double width, std::function<void(int index)> arrived);
    ~ThumbnailLoads();
    ThumbnailLoads(const ThumbnailLoads &) = delete;
    ThumbnailLoads &operator=(const ThumbnailLoads &) = delete;

    const Loaded *loaded(int index) const;
    // Asks for the cell's picture unless the one it has or awaits is of the model's version.
    void load(int index);
    // Cancels what cells not `seen` await; they ask again when seen.
    void cancelUnseen(const std::function<bool(int index)> &seen);
    // Another width: every cell asks again.
    void setWidth(double width);

private:
    DocumentModel &m_model;
    double m_width;
    std::function<void(int)> m_arrived;
    QHash<int, Loaded> m_loaded;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
