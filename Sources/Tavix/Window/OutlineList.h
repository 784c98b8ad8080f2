#pragma once
// The sidebar's Contents list: the document's outline as a tree, the entry of the current page
// marked, a press going to the entry; without an outline, a note that the file has none.

#include <QWidget>

class DocumentModel;
class QStandardItemModel;
class QTreeView;

class OutlineList : public QWidget {
    Q_OBJECT
public:
    explicit OutlineList(DocumentModel &model, QWidget *parent = nullptr);
    // None without an outline.
    QTreeView *tree() const { return m_tree; }
    // The label of the entry marked current, or empty.
    QString current() const;

private:
    void mark();
    DocumentModel &m_model;
    QTreeView *m_tree = nullptr;
    QStandardItemModel *m_items = nullptr;
};
