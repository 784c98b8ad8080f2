#pragma once

#include <QFont>
#include <QIcon>
#include <QString>

class QWidget;

// The comments panel's text styles.
namespace CommentStyle {
// The caption font, `smaller` points below it.
void caption(QWidget *widget, QFont::Weight weight = QFont::Normal, int smaller = 1);
void secondary(QWidget *widget);
void tertiary(QWidget *widget);
} // namespace CommentStyle
