#pragma once
// The results list's two levels over the window's groups: files at the top, their pages below; and
// the delegate that draws each row's runs, a page's snippet wrapped to at most three lines and a
// file's title on one line shortened in the middle.

#include "SearchWindowController.h"

#include <QAbstractItemModel>
#include <QStyledItemDelegate>

class ResultsModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit ResultsModel(const SearchWindowController &controller, QObject *parent = nullptr);

    // Call after the controller's groups changed.
    void reload();

    // The row's group (a file row) or hit (a page row); neither for an invalid index.
    const SearchWindowController::FileGroup *group(const QModelIndex &index) const;
    const SearchWindowController::HitItem *hit(const QModelIndex &index) const;
    StyledText styled(const QModelIndex &index) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    const SearchWindowController &m_controller;
};

class RunsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    RunsDelegate(const ResultsModel &model, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Inside the cell: leading, trailing, top and bottom.
    static constexpr int leading = 2, trailing = 4, vertical = 3;
    static constexpr int hitLines = 3;

private:
    const ResultsModel &m_model;
};
