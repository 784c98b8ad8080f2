#pragma once

#include <QFont>
#include <QIcon>
#include <QString>

class QWidget;

// The comments panel's text styles and its bundled symbol icons.
namespace CommentStyle {
// The caption font, `smaller` points below it.
void caption(QWidget *widget, QFont::Weight weight = QFont::Normal, int smaller = 1);
void secondary(QWidget *widget);
void tertiary(QWidget *widget);
// The bundled icon of a symbol name such as "highlighter"; a null icon for an unknown name.
QIcon symbolIcon(const QString &name);
} // namespace CommentStyle
