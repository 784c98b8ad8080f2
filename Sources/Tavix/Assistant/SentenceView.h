#pragma once
// One cited sentence of an answer: the sentence, the link to its page, the remark on its quote
// check and the quote, struck out when it was not found.

#include <TavixClaude/ClaudeAnswer.h>

#include <QWidget>

#include <functional>
#include <optional>

class QToolButton;
class QLabel;
class WrappedText;

class SentenceView : public QWidget {
    Q_OBJECT
public:
    using Open = std::function<void(const CitedSentence &)>;
    SentenceView(const CitedSentence &sentence, Open open, QWidget *parent = nullptr);

    static std::optional<QString> status(const CitedSentence &sentence);

    // For tests: the parts as shown.
    WrappedText *line() const { return m_line; }
    QToolButton *link() const { return m_link; }
    QLabel *remark() const { return m_remark; }
    WrappedText *quote() const { return m_quote; }

private:
    WrappedText *m_line;
    QToolButton *m_link = nullptr;
    QLabel *m_remark = nullptr;
    WrappedText *m_quote = nullptr;
};
