#include "CommentDetail.h"

#include "CommentStyle.h"
#include "CommentsModel.h"

#include <TavixAnnotate/AnnotationEditor.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel *note(const QString &text, QWidget *parent)
{
    auto *out = new QLabel(text, parent);
    out->setTextFormat(Qt::PlainText);
    out->setWordWrap(true);
    CommentStyle::caption(out);
    CommentStyle::secondary(out);
    return out;
}

const QString unreadNotice =
    QStringLiteral("This page's reply links could not be read, so deleting here could leave other apps' replies orphaned.");

} // namespace

CommentDetail::CommentDetail(CommentsModel &comments, const CommentRow &row, QWidget *parent)
    : QWidget(parent), m_comments(comments), m_row(row)
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->setContentsMargins(10, 10, 10, 10);

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("comment"));
    m_text->setPlaceholderText(row.isReply() ? QStringLiteral("Reply text") : QStringLiteral("Comment"));
    m_text->setPlainText(row.annotation.read().contents);
    const int line = m_text->fontMetrics().lineSpacing();
    const int frame = 2 * (m_text->frameWidth() + int(m_text->document()->documentMargin()));
    m_text->setMinimumHeight(2 * line + frame);
    m_text->setMaximumHeight(8 * line + frame);
    m_text->installEventFilter(this);
    layout->addWidget(m_text);

    auto *replyRow = new QHBoxLayout;
    m_reply = new QLineEdit(this);
    m_reply->setObjectName(QStringLiteral("reply"));
    m_reply->setPlaceholderText(QStringLiteral("Reply"));
    m_replyButton = new QPushButton(QStringLiteral("Reply"), this);
    replyRow->addWidget(m_reply, 1, Qt::AlignVCenter);
    replyRow->addWidget(m_replyButton, 0, Qt::AlignVCenter);
    layout->addLayout(replyRow);
    connect(m_reply, &QLineEdit::textChanged, this, &CommentDetail::updateReplyButton);
    connect(m_reply, &QLineEdit::returnPressed, this, &CommentDetail::sendReply);
    connect(m_replyButton, &QPushButton::clicked, this, &CommentDetail::sendReply);
    const std::optional<QString> refusal = comments.replyRefusal();
    m_replyButton->setToolTip(refusal.value_or(QStringLiteral("Add a reply to this comment")));
    if (refusal)
        layout->addWidget(note(*refusal, this));
    updateReplyButton();

    const bool deletable = comments.editor().canRemove(row.annotation);
    auto *deleteRow = new QHBoxLayout;
    deleteRow->addStretch(1);
    m_deleteButton = new QPushButton(row.isReply() ? QStringLiteral("Delete Reply") : QStringLiteral("Delete Comment"), this);
    m_deleteButton->setEnabled(deletable);
    m_deleteButton->setToolTip(!deletable      ? unreadNotice
                               : row.isReply() ? QStringLiteral("Delete this reply and the replies under it")
                                               : QStringLiteral("Delete this comment with its replies"));
    connect(m_deleteButton, &QPushButton::clicked, this, &CommentDetail::deleteComment);
    deleteRow->addWidget(m_deleteButton);
    layout->addLayout(deleteRow);
    if (!deletable)
        layout->addWidget(note(unreadNotice, this));
}

void CommentDetail::commit()
{
    // A comment deleted meanwhile is no longer on a page: editing it would leave an undo action
    // for an annotation the document no longer shows.
    if (m_row.annotation.page() < 0)
        return;
    const QString text = m_text->toPlainText();
    if (text != m_row.annotation.read().contents)
        m_comments.editor().setText(text, m_row.annotation);
}

void CommentDetail::sendReply()
{
    if (m_comments.reply(m_row, m_reply->text()))
        m_reply->clear();
}

void CommentDetail::deleteComment()
{
    if (m_comments.editor().canRemove(m_row.annotation))
        m_comments.editor().remove(m_row.annotation);
}

bool CommentDetail::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_text) {
        if (event->type() == QEvent::FocusOut)
            commit();
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
                commit();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CommentDetail::updateReplyButton()
{
    m_replyButton->setEnabled(!m_reply->text().trimmed().isEmpty() && !m_comments.replyRefusal());
}
