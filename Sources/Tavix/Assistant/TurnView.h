#pragma once
// One finished question of the answer list: its title, an error or a note, and the answer's
// sentences with the footer of tokens and cost.

#include "Assistant/ClaudePanelModel.h"
#include "Assistant/SentenceView.h"

#include <QWidget>

class QLabel;
class WrappedText;

class TurnView : public QWidget {
    Q_OBJECT
public:
    TurnView(const ClaudePanelModel::Turn &turn, SentenceView::Open open, QWidget *parent = nullptr);

    // Token counts in the user's locale, then the cost when known.
    static QString footer(const ClaudeAnswer &answer);

    WrappedText *title() const { return m_title; }
    QList<SentenceView *> sentences() const;

private:
    WrappedText *m_title;
};
