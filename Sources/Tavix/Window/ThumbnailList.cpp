#include "ThumbnailList.h"

#include "Document/DocumentModel.h"

#include <Pdf/PdfFailure.h>

#include <QAbstractListModel>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>

namespace {

class PagesModel : public QAbstractListModel {
public:
    PagesModel(int count, QObject *parent) : QAbstractListModel(parent), m_count(count) {}
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : m_count; }
    QVariant data(const QModelIndex &, int) const override { return {}; }

private:
    int m_count;
};

class CellDelegate : public QStyledItemDelegate {
public:
    explicit CellDelegate(ThumbnailList &list) : QStyledItemDelegate(&list), m_list(list) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QSizeF cell = ThumbnailCell::cellSize(m_list.pictureSize(index.row()), option.font);
        return QSize(int(ThumbnailList::cellWidth), int(std::ceil(cell.height())) + ThumbnailList::rowSpacing);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int row = index.row();
        m_list.load(row);
        const QSizeF picture = m_list.pictureSize(row);
        const QRectF box(option.rect.center().x() - picture.width() / 2, option.rect.top() + ThumbnailList::rowSpacing / 2.0,
                         picture.width(), picture.height());
        const ThumbnailList::Loaded *loaded = m_list.loaded(row);
        DocumentModel &model = m_list.documentModel();
        painter->setFont(option.font);
        ThumbnailCell::paint(*painter, box, m_list.label(row), model.drawn(),
                             loaded ? loaded->image : std::nullopt, loaded ? loaded->shownTheme : std::nullopt,
                             row + 1 == model.pageNumber(), option.palette);
    }

private:
    ThumbnailList &m_list;
};

} // namespace

ThumbnailList::ThumbnailList(DocumentModel &model, QWidget *parent) : QListView(parent), m_model(model)
{
    m_labels = model.pdf.pageLabels();
    setModel(new PagesModel(model.pdf.pageCount(), this));
    setItemDelegate(new CellDelegate(*this));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    setSpacing(0);
    connect(this, &QListView::clicked, this, [this](const QModelIndex &index) { m_model.go(index.row() + 1); });
    connect(&model, &DocumentModel::pageNumberChanged, this, [this] {
        scrollTo(row(m_model.pageNumber() - 1), QAbstractItemView::EnsureVisible);
        viewport()->update();
    });
    const auto reload = [this] { viewport()->update(); };
    connect(&model, &DocumentModel::drawnChanged, this, reload);
    connect(&model, &DocumentModel::pagesEditedChanged, this, [this] {
        m_sizes.clear();
        doItemsLayout();
        viewport()->update();
    });
}

ThumbnailList::~ThumbnailList()
{
    for (const Loaded &loaded : std::as_const(m_loaded))
        if (loaded.cancel)
            *loaded.cancel = true;
}

const ThumbnailList::Loaded *ThumbnailList::loaded(int index) const
{
    const auto it = m_loaded.find(index);
    return it == m_loaded.end() ? nullptr : &*it;
}

QSizeF ThumbnailList::pictureSize(int index) const
{
    auto it = m_sizes.find(index);
    if (it == m_sizes.end())
        it = m_sizes.insert(index, ThumbnailCell::pictureSize(ThumbnailCell::pageSize(m_model.pdf, index), cellWidth, maxHeight));
    return *it;
}

void ThumbnailList::load(int index)
{
    const ThumbnailCell::Version version{m_model.drawn(), m_model.pagesEdited()};
    Loaded &loaded = m_loaded[index];
    if (loaded.version == version)
        return;
    loaded.version = version;
    if (loaded.cancel)
        *loaded.cancel = true;
    if (index < 0 || index >= m_model.pdf.pageCount())
        return;
    std::optional<PdfPage> page;
    try {
        page = m_model.pdf.page(index);
    } catch (const PdfFailure &) {
        return;
    }
    const QPointer<ThumbnailList> self(this);
    loaded.pending = true;
    loaded.cancel = m_model.thumbnails().image(*page, index, version.theme, cellWidth,
                                               [self, index, version](const std::optional<QImage> &picture) {
                                                   if (!self)
                                                       return;
                                                   Loaded &row = self->m_loaded[index];
                                                   row.pending = false;
                                                   if (!picture)
                                                       return;
                                                   row.image = picture;
                                                   row.shownTheme = version.theme;
                                                   self->update(self->row(index));
                                               });
}

void ThumbnailList::showEvent(QShowEvent *event)
{
    QListView::showEvent(event);
    if (std::exchange(m_centred, true))
        return;
    scrollTo(row(m_model.pageNumber() - 1), QAbstractItemView::PositionAtCenter);
}

void ThumbnailList::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    cancelUnseen();
}

// A row scrolled away draws nothing more; it asks again when seen.
void ThumbnailList::cancelUnseen()
{
    const QRect seen = viewport()->rect();
    for (auto it = m_loaded.begin(); it != m_loaded.end(); ++it) {
        if (!it->pending || visualRect(row(it.key())).intersects(seen))
            continue;
        *it->cancel = true;
        it->pending = false;
        it->version.reset();
    }
}
