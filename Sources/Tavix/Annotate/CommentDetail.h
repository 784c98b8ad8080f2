#pragma once

#include <TavixAnnotate/CommentList.h>

#include <QWidget>

class CommentsModel;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The picked comment under the list: its text to edit, a reply field and the delete button.
class CommentDetail : public QWidget {
    Q_OBJECT
public:
    CommentDetail(CommentsModel &comments, const CommentRow &row, QWidget *parent = nullptr);

    const CommentRow &row() const { return m_row; }
    // Writes the edited text when it differs from the annotation's contents and the annotation is
    // still on a page; nothing otherwise.
    void commit();
    // Sends the typed reply; clears the field when it was added.
    void sendReply();
    void deleteComment();

    QPlainTextEdit *textField() const { return m_text; }
    QLineEdit *replyField() const { return m_reply; }
    QPushButton *replyButton() const { return m_replyButton; }
    QPushButton *deleteButton() const { return m_deleteButton; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateReplyButton();

    CommentsModel &m_comments;
    CommentRow m_row;
    QPlainTextEdit *m_text;
    QLineEdit *m_reply;
    QPushButton *m_replyButton;
    QPushButton *m_deleteButton;
};
