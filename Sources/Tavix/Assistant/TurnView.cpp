#include "Assistant/TurnView.h"

#include "Annotate/CommentStyle.h"
#include "Assistant/AssistantStyle.h"
#include "Assistant/WrappedText.h"

#include <TavixClaude/CostEstimate.h>

#include <QLocale>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

QString TurnView::footer(const ClaudeAnswer &answer)
{
    const QLocale locale;
    const QString tokens = locale.toString(answer.inputTokens) + u" tokens in, "_s + locale.toString(answer.outputTokens)
                           + u" out"_s;
    if (!answer.cost)
        return tokens;
    return u"Cost "_s + CostEstimate::dollars(*answer.cost) + u" ("_s + tokens + u")"_s;
}

TurnView::TurnView(const ClaudePanelModel::Turn &turn, SentenceView::Open open, QWidget *parent) : QWidget(parent)
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    const auto text = [&](const QString &shown) {
        auto *view = new WrappedText(this);
        view->append(shown);
        stack->addWidget(view);
        return view;
    };

    m_title = text(turn.title);
    AssistantStyle::callout(m_title, QFont::DemiBold);
    m_title->setMaximumLines(3);
    if (turn.error)
        AssistantStyle::colour(text(*turn.error), AssistantStyle::red);
    if (turn.note)
        CommentStyle::secondary(text(*turn.note));
    if (turn.answer) {
        if (turn.answer->sentences.isEmpty())
            CommentStyle::secondary(text(u"No answer came back."_s));
        for (const CitedSentence &sentence : turn.answer->sentences)
            stack->addWidget(new SentenceView(sentence, open, this));
        WrappedText *foot = text(footer(*turn.answer));
        CommentStyle::caption(foot);
        CommentStyle::secondary(foot);
    }
}

QList<SentenceView *> TurnView::sentences() const
{
    return findChildren<SentenceView *>(Qt::FindDirectChildrenOnly);
}
