#include "Assistant/WrappedText.h"

#include <QResizeEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

WrappedText::WrappedText(QWidget *parent) : QTextEdit(parent)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    document()->setDocumentMargin(0);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(document(), &QTextDocument::contentsChanged, this, &QWidget::updateGeometry);
}

void WrappedText::append(const QString &text, const QTextCharFormat &format)
{
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text, format); // inserted as characters, never parsed
    updateGeometry();
}

void WrappedText::setMaximumLines(int lines)
{
    m_maximumLines = lines;
    updateGeometry();
}

int WrappedText::heightForWidth(int width) const
{
    QTextDocument *measured = document()->clone();
    measured->setTextWidth(std::max(1, width));
    int height = int(std::ceil(measured->size().height()));
    delete measured;
    if (m_maximumLines > 0)
        height = std::min(height, m_maximumLines * fontMetrics().lineSpacing());
    return height;
}

QSize WrappedText::sizeHint() const
{
    const int wide = std::max(width(), 200);
    return {wide, heightForWidth(wide)};
}

QSize WrappedText::minimumSizeHint() const
{
    return {40, heightForWidth(std::max(width(), 40))};
}

void WrappedText::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        updateGeometry(); // the height follows the width

}
