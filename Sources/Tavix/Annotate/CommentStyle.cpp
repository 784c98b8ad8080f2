#include "CommentStyle.h"

#include <QPalette>
#include <QWidget>

namespace {

void fade(QWidget *widget, int alpha)
{
    QPalette palette = widget->palette();
    QColor color = palette.color(QPalette::WindowText);
    color.setAlpha(alpha);
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

} // namespace

namespace CommentStyle {

void caption(QWidget *widget, QFont::Weight weight, int smaller)
{
    QFont font = widget->font();
    font.setPointSizeF(std::max(6.0, font.pointSizeF() - 1 - smaller));
    font.setWeight(weight);
    widget->setFont(font);
}

void secondary(QWidget *widget) { fade(widget, 170); }

void tertiary(QWidget *widget) { fade(widget, 110); }

} // namespace CommentStyle
