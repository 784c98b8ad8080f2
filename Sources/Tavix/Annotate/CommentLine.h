#pragma once

#include <TavixAnnotate/CommentList.h>

#include <QDateTime>
#include <QWidget>

// One listed comment: symbol, author and date, then the quote and the text, indented by depth.
class CommentLine : public QWidget {
    Q_OBJECT
public:
    explicit CommentLine(const CommentRow &row, QWidget *parent = nullptr);

    const CommentRow &row() const { return m_row; }

    // The name of the row's symbol image, the kind's name, and the text a screen reader announces.
    static QString symbol(const CommentRow &row);
    static QString kindName(const CommentRow &row);
    static QString accessibility(const CommentRow &row);
    // 14 points a level, at most 6 levels.
    static int indent(int depth);
    // Day, abbreviated month, hour and minute in the user's locale.
    static QString formatDate(const QDateTime &date);

private:
    CommentRow m_row;
};
