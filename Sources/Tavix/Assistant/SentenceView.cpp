#include "Assistant/SentenceView.h"

#include "Annotate/CommentStyle.h"
#include "Assistant/AssistantStyle.h"
#include "Assistant/WrappedText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Kind = CitedSentence::Check::Kind;

std::optional<QString> SentenceView::status(const CitedSentence &sentence)
{
    switch (sentence.check.kind) {
    case Kind::verified: return std::nullopt;
    case Kind::moved: return u"quote found here, not on p. "_s + QString::number(sentence.check.from);
    case Kind::quoteNotFound: return u"quote not found on this page"_s;
    case Kind::quoteTooShort: return u"quote too short to check"_s;
    case Kind::uncited: return u"no page given"_s;
    }
    return std::nullopt;
}

SentenceView::SentenceView(const CitedSentence &sentence, Open open, QWidget *parent) : QWidget(parent)
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(2);

    m_line = new WrappedText(this);
    if (!sentence.label.isEmpty()) {
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        m_line->append(sentence.label + u": "_s, bold);
    }
    m_line->append(sentence.text);
    stack->addWidget(m_line);

    const std::optional<QString> remark = status(sentence);
    if (sentence.page || remark) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        if (sentence.page) {
            const QString page = QString::number(*sentence.page);
            m_link = new QToolButton(this);
            m_link->setText(u"p. "_s + page);
            m_link->setAutoRaise(true);
            m_link->setCursor(Qt::PointingHandCursor);
            m_link->setToolTip(u"Open page "_s + page);
            m_link->setAccessibleName(u"Open page "_s + page);
            AssistantStyle::colour(m_link, AssistantStyle::link);
            connect(m_link, &QToolButton::clicked, this, [open, sentence] {
                if (open)
                    open(sentence);
            });
            row->addWidget(m_link);
        }
        if (remark) {
            m_remark = new QLabel(*remark, this);
            m_remark->setTextFormat(Qt::PlainText);
            CommentStyle::caption(m_remark);
            AssistantStyle::colour(m_remark, AssistantStyle::orange);
            row->addWidget(m_remark);
        }
        row->addStretch();
        stack->addLayout(row);
    }

    if (!sentence.quote.isEmpty()) {
        m_quote = new WrappedText(this);
        CommentStyle::caption(m_quote);
        CommentStyle::secondary(m_quote);
        QTextCharFormat format;
        format.setFontStrikeOut(sentence.check.kind == Kind::quoteNotFound);
        m_quote->append(u"\u201C"_s + sentence.quote + u"\u201D"_s, format);
        stack->addWidget(m_quote);
    }
}
