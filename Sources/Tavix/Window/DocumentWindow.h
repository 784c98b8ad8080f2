#pragma once
// The content of a document window, rebuilt from the model's state: from left to right the sidebar,
// the centre column (the notice bar over the page split, with the page overview laid over it, or
// the read split with the book in Read mode) and the comments or assistant panel; in focus mode a
// Leave Focus button floats in the top right corner and, in Read mode, the playback bar at the
// bottom, both shown while the pointer is over the window.

#include <QPointer>
#include <QWidget>

class ClaudePanel;
class CommentsPanel;
class DocumentModel;
class FocusPlayback;
class NoticeBar;
class OverviewGrid;
class QGraphicsOpacityEffect;
class QHBoxLayout;
class QPropertyAnimation;
class QShortcut;
class QSplitter;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;
class ReadPane;
class SidebarView;

class DocumentWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize minimumContent{520, 400};

    explicit DocumentWindow(DocumentModel &model, QWidget *parent = nullptr);
    // The page split holding the model's page view; never removed, hidden in Read mode.
    QSplitter *pageSplit() const { return m_split; }
    // The layers of the centre, back to front: the page split first.
    QStackedLayout *centre() const { return m_centre; }
    SidebarView *sidebar() const;
    OverviewGrid *overview() const;
    NoticeBar *noticeBar() const;
    CommentsPanel *commentsPanel() const;
    ClaudePanel *claudePanel() const;
    QWidget *leaveFocusButton() const;
    // The playback bar, while the model shows it.
    FocusPlayback *playback() const;
    bool hovering() const { return m_hovering; }
    // The floating controls' opacity, fading with the pointer.
    double overlayOpacity() const;
    // The read split with the session's read pane, while Read mode shows.
    QSplitter *readSplit() const;
    ReadPane *readPane() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layOut();
    void layOutCentre();
    void layOutRead();
    void layOutPanels();
    void layOutPlayback();
    void placeOverlays();
    void setHovering(bool hovering);
    // A divider, then the widget, in one box.
    QWidget *withDivider(QWidget *widget, bool after);

    DocumentModel &m_model;
    QHBoxLayout *m_row;
    QVBoxLayout *m_column;
    QSplitter *m_split;
    QStackedLayout *m_centre;
    QPointer<QWidget> m_sidebarBox, m_noticeBox, m_commentsBox, m_claudeBox;
    QPointer<SidebarView> m_sidebar;
    QPointer<NoticeBar> m_notice;
    QPointer<CommentsPanel> m_comments;
    QPointer<ClaudePanel> m_claude;
    QPointer<OverviewGrid> m_overview;
    QPointer<QSplitter> m_readSplit;
    QPointer<ReadPane> m_readPane;
    QWidget *m_leaveFocus;
    QPointer<FocusPlayback> m_playback;
    QGraphicsOpacityEffect *m_fade;
    QPropertyAnimation *m_fading;
    QShortcut *m_escape;
    bool m_hovering = false;
};
