#pragma once
// The strip at the top of the page area that shows the document's form or password notice, with a
// button that hides it.

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

class NoticeBar : public QWidget {
    Q_OBJECT
public:
    NoticeBar(const QString &text, std::function<void()> close, QWidget *parent = nullptr);
    QString text() const;
    QToolButton *closeButton() const { return m_close; }

private:
    QLabel *m_text;
    QToolButton *m_close;
};
