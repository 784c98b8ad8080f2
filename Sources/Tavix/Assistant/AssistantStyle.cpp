#include "Assistant/AssistantStyle.h"

#include <QPalette>
#include <QWidget>

namespace AssistantStyle {

void colour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

void headline(QWidget *widget)
{
    QFont font = widget->font();
    font.setWeight(QFont::Bold);
    widget->setFont(font);
}

void callout(QWidget *widget, QFont::Weight weight)
{
    QFont font = widget->font();
    font.setWeight(weight);
    widget->setFont(font);
}

} // namespace AssistantStyle
