#pragma once
// The content of a document window: the sidebar column at the left while the model shows one,
// and the page split with the model's page view, under the page overview while that shows, or
// hidden under the read split in Read mode. Follows the model's state.

#include <QPointer>
#include <QWidget>

class DocumentModel;
class QHBoxLayout;
class OverviewGrid;
class ReadPane;
class QSplitter;
class QStackedLayout;
class SidebarView;

class DocumentWindow : public QWidget {
    Q_OBJECT
public:
    explicit DocumentWindow(DocumentModel &model, QWidget *parent = nullptr);
    // The page split holding the model's page view; never removed.
    QSplitter *pageSplit() const { return m_split; }
    SidebarView *sidebar() const;
    OverviewGrid *overview() const;
    // The read split with the session's read pane, while Read mode shows.
    QSplitter *readSplit() const;
    ReadPane *readPane() const;

private:
    void layOut();
    void layOutRead();
    DocumentModel &m_model;
    QHBoxLayout *m_row;
    QSplitter *m_split;
    QStackedLayout *m_centre;
    QPointer<SidebarView> m_sidebar;
    QPointer<OverviewGrid> m_overview;
    QPointer<QSplitter> m_readSplit;
    QPointer<ReadPane> m_readPane;
};
