#pragma once
// A row of checkable buttons of which at most one is selected; none selected is a state of its
// own (an exclusive button group cannot show it). A click selects its segment and reports it.

#include <QWidget>

class QIcon;
class QToolButton;

class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(QWidget *parent = nullptr);
    // A segment with text, or with an icon whose accessible name is `text`.
    QToolButton *addSegment(const QString &text, const QIcon &icon, const QString &toolTip);
    int count() const { return int(m_segments.size()); }
    QToolButton *segment(int index) const { return m_segments.value(index); }
    // −1 when none is selected.
    int selectedSegment() const;
    void setSelectedSegment(int index);

signals:
    void chosen(int index);

private:
    QList<QToolButton *> m_segments;
};
