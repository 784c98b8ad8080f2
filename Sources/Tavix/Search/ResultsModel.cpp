#include "ResultsModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

ResultsModel::ResultsModel(const SearchWindowController &controller, QObject *parent)
    : QAbstractItemModel(parent), m_controller(controller)
{
}

void ResultsModel::reload()
{
    beginResetModel();
    endResetModel();
}

// A page row's internal pointer is its group; a file row's is null.
const SearchWindowController::FileGroup *ResultsModel::group(const QModelIndex &index) const
{
    if (!index.isValid() || index.internalPointer())
        return nullptr;
    return m_controller.groups().value(index.row()).get();
}

const SearchWindowController::HitItem *ResultsModel::hit(const QModelIndex &index) const
{
    if (!index.isValid() || !index.internalPointer())
        return nullptr;
    const auto *owner = static_cast<const SearchWindowController::FileGroup *>(index.internalPointer());
    return owner->hits.value(index.row()).get();
}

StyledText ResultsModel::styled(const QModelIndex &index) const
{
    if (const auto *g = group(index))
        return SearchWindowController::title(*g, m_controller.folder());
    if (const auto *h = hit(index))
        return SearchWindowController::snippet(h->hit);
    return {};
}

QModelIndex ResultsModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row < m_controller.groups().size() ? createIndex(row, 0, nullptr) : QModelIndex();
    const auto *owner = group(parent);
    if (!owner || row >= owner->hits.size())
        return {};
    return createIndex(row, 0, const_cast<SearchWindowController::FileGroup *>(owner));
}

QModelIndex ResultsModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || !child.internalPointer())
        return {};
    const auto *owner = static_cast<const SearchWindowController::FileGroup *>(child.internalPointer());
    const SearchWindowController::Groups &groups = m_controller.groups();
    for (int row = 0; row < groups.size(); ++row)
        if (groups[row].get() == owner)
            return createIndex(row, 0, nullptr);
    return {};
}

int ResultsModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_controller.groups().size());
    const auto *owner = group(parent);
    return owner ? int(owner->hits.size()) : 0;
}

int ResultsModel::columnCount(const QModelIndex &) const { return 1; }

bool ResultsModel::hasChildren(const QModelIndex &parent) const
{
    return !parent.isValid() ? !m_controller.groups().isEmpty() : group(parent) != nullptr;
}

QVariant ResultsModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return styled(index).text;
    return {};
}

namespace {

// The runs laid out in `width`; a file's title stays on one line.
std::unique_ptr<QTextLayout> layOut(const StyledText &styled, const QFont &font, qreal width, bool wraps)
{
    auto layout = std::make_unique<QTextLayout>(styled.text, font);
    layout->setFormats(styled.formats);
    QTextOption option;
    option.setWrapMode(wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->beginLayout();
    qreal y = 0;
    for (int lines = 0; lines < (wraps ? RunsDelegate::hitLines : 1); ++lines) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition({0, y});
        y += line.height();
    }
    layout->endLayout();
    return layout;
}

qreal naturalWidth(const StyledText &styled, const QFont &font)
{
    return layOut(styled, font, 1e6, false)->lineAt(0).naturalTextWidth();
}

// The title shortened in the middle to fit: the head and tail kept with their formats, "…" between.
StyledText elidedMiddle(const StyledText &styled, const QFont &font, qreal width)
{
    if (styled.text.isEmpty() || naturalWidth(styled, font) <= width)
        return styled;
    const auto cut = [&](qsizetype keep) {
        const qsizetype head = (keep + 1) / 2, tail = keep / 2;
        StyledText out;
        const auto piece = [&](qsizetype from, qsizetype to) {
            for (const QTextLayout::FormatRange &range : styled.formats) {
                const qsizetype start = std::max<qsizetype>(range.start, from);
                const qsizetype end = std::min<qsizetype>(range.start + range.length, to);
                if (start < end)
                    out.append(styled.text.mid(start, end - start), range.format);
            }
        };
        piece(0, head);
        QTextCharFormat ellipsis;
        for (const QTextLayout::FormatRange &range : styled.formats)
            if (range.start <= head && head < range.start + range.length)
                ellipsis = range.format;
        out.append(QStringLiteral("…"), ellipsis);
        piece(styled.text.size() - tail, styled.text.size());
        return out;
    };
    qsizetype low = 0, high = styled.text.size() - 1;
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (naturalWidth(cut(mid), font) <= width)
            low = mid;
        else
            high = mid - 1;
    }
    return cut(low);
}

qreal textWidth(const QStyleOptionViewItem &option)
{
    return std::max(1, option.rect.width() - RunsDelegate::leading - RunsDelegate::trailing);
}

} // namespace

RunsDelegate::RunsDelegate(const ResultsModel &model, QObject *parent) : QStyledItemDelegate(parent), m_model(model) {}

void RunsDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    const bool file = m_model.group(index) != nullptr;
    StyledText styled = m_model.styled(index);
    if (file)
        styled = elidedMiddle(styled, option.font, textWidth(option));
    const auto layout = layOut(styled, option.font, textWidth(option), !file);
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    if (selected)
        painter->setPen(option.palette.color(QPalette::HighlightedText));
    layout->draw(painter, QPointF(option.rect.left() + leading, option.rect.top() + vertical));
    painter->restore();
}

QSize RunsDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem sized = option;
    // The view may ask before it knows the column's width: the viewport's then.
    if (sized.rect.width() <= 0)
        if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
            sized.rect.setWidth(view->viewport()->width() - (index.parent().isValid() ? 40 : 20));
    const bool file = m_model.group(index) != nullptr;
    const auto layout = layOut(m_model.styled(index), option.font, textWidth(sized), !file);
    const int height = int(std::ceil(layout->boundingRect().height())) + 2 * vertical;
    return {sized.rect.width(), height};
}
