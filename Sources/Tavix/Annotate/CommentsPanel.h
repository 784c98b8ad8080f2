#pragma once

#include <QPointer>
#include <QWidget>

class CommentDetail;
class CommentsModel;
class QLabel;
class QLineEdit;
class QListWidget;
class QStackedWidget;
class QFrame;

// The side panel listing a document's comments page by page: a filter field, the list (or a
// placeholder when it is empty) and, under it, the picked comment's detail.
class CommentsPanel : public QWidget {
    Q_OBJECT
public:
    explicit CommentsPanel(CommentsModel &comments, QWidget *parent = nullptr);
    QSize sizeHint() const override;

    QLineEdit *filterField() const { return m_filter; }
    QListWidget *list() const { return m_list; }
    QLabel *placeholder() const { return m_placeholder; }
    CommentDetail *detail() const;

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void rebuild();
    void showSelection();
    void replaceDetail();
    void pickFromList();

    CommentsModel &m_comments;
    QLineEdit *m_filter;
    QStackedWidget *m_stack;
    QLabel *m_placeholder;
    QListWidget *m_list;
    QFrame *m_divider;
    QPointer<CommentDetail> m_detail;
    bool m_rebuilding = false;
};
