#include "SegmentedControl.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QToolButton>

SegmentedControl::SegmentedControl(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
}

QToolButton *SegmentedControl::addSegment(const QString &text, const QIcon &icon, const QString &toolTip)
{
    auto *button = new QToolButton(this);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    if (icon.isNull()) {
        button->setText(text);
    } else {
        button->setIcon(icon);
        button->setAccessibleName(text);
    }
    button->setToolTip(toolTip);
    const int index = int(m_segments.size());
    m_segments.append(button);
    layout()->addWidget(button);
    connect(button, &QToolButton::clicked, this, [this, index] {
        setSelectedSegment(index);
        emit chosen(index);
    });
    return button;
}

int SegmentedControl::selectedSegment() const
{
    for (int i = 0; i < m_segments.size(); ++i)
        if (m_segments[i]->isChecked())
            return i;
    return -1;
}

void SegmentedControl::setSelectedSegment(int index)
{
    for (int i = 0; i < m_segments.size(); ++i)
        m_segments[i]->setChecked(i == index);
}
