#include "OutlineList.h"

#include "Document/DocumentModel.h"

#include <QHeaderView>
#include <QLabel>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

constexpr int pathRole = Qt::UserRole + 1;

QVariant pathValue(const QList<int> &path) { return QVariant::fromValue(path); }

void addNodes(QStandardItem *parent, const QList<OutlineNode> &nodes)
{
    for (const OutlineNode &node : nodes) {
        auto *label = new QStandardItem(node.label);
        label->setToolTip(node.label);
        label->setData(pathValue(node.path), pathRole);
        label->setEditable(false);
        auto *number = new QStandardItem(node.page ? QString::number(qlonglong(*node.page) + 1) : QString());
        number->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        number->setEditable(false);
        parent->appendRow({label, number});
        if (node.children)
            addNodes(label, *node.children);
    }
}

const OutlineNode *nodeAt(const QList<OutlineNode> &nodes, const QList<int> &path)
{
    const QList<OutlineNode> *level = &nodes;
    const OutlineNode *node = nullptr;
    for (int index : path) {
        if (!level || index < 0 || index >= level->size())
            return nullptr;
        node = &(*level)[index];
        level = node->children ? &*node->children : nullptr;
    }
    return node;
}

} // namespace

OutlineList::OutlineList(DocumentModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const QList<OutlineNode> &outline = model.outline();
    if (outline.isEmpty()) {
        layout->addStretch();
        for (const QString &text : {QStringLiteral("No table of contents"), QStringLiteral("This file does not carry one.")}) {
            auto *line = new QLabel(text, this);
            line->setAlignment(Qt::AlignCenter);
            line->setWordWrap(true);
            line->setForegroundRole(QPalette::PlaceholderText);
            layout->addWidget(line);
        }
        layout->addStretch();
        return;
    }
    m_items = new QStandardItemModel(this);
    addNodes(m_items->invisibleRootItem(), outline);
    m_tree = new QTreeView(this);
    m_tree->setModel(m_items);
    m_tree->setHeaderHidden(true);
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setSelectionMode(QAbstractItemView::NoSelection);
    m_tree->setWordWrap(true);
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_tree->setAutoFillBackground(false);
    m_tree->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_tree);
    connect(m_tree, &QTreeView::clicked, this, [this](const QModelIndex &index) {
        const QList<int> path = index.siblingAtColumn(0).data(pathRole).value<QList<int>>();
        if (const OutlineNode *node = nodeAt(m_model.outline(), path))
            m_model.go(*node);
    });
    connect(&model, &DocumentModel::pageNumberChanged, this, &OutlineList::mark);
    mark();
}

void OutlineList::mark()
{
    const std::optional<QList<int>> current = OutlineNode::current(m_model.outline(), m_model.pageNumber() - 1);
    const QColor accent = palette().color(QPalette::Highlight);
    const std::function<void(QStandardItem *)> walk = [&](QStandardItem *parent) {
        for (int row = 0; row < parent->rowCount(); ++row) {
            QStandardItem *label = parent->child(row, 0);
            const bool marked = current && label->data(pathRole).value<QList<int>>() == *current;
            QFont font = label->font();
            font.setBold(marked);
            label->setFont(font);
            label->setData(marked ? QVariant(QBrush(accent)) : QVariant(), Qt::ForegroundRole);
            // The entry of the page shows, inside its groups.
            if (marked)
                for (QModelIndex group = label->index().parent(); group.isValid(); group = group.parent())
                    m_tree->expand(group);
            walk(label);
        }
    };
    walk(m_items->invisibleRootItem());
}

QString OutlineList::current() const
{
    if (!m_items)
        return {};
    QString found;
    const std::function<void(QStandardItem *)> walk = [&](QStandardItem *parent) {
        for (int row = 0; row < parent->rowCount(); ++row) {
            if (parent->child(row, 0)->font().bold())
                found = parent->child(row, 0)->text();
            walk(parent->child(row, 0));
        }
    };
    walk(m_items->invisibleRootItem());
    return found;
}
