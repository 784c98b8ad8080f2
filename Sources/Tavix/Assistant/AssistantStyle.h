#pragma once
// The assistant panel's text styles and colours, over the comments panel's caption and
// secondary styles.

#include <QColor>
#include <QFont>

class QWidget;

namespace AssistantStyle {
inline const QColor red{0xd7, 0x26, 0x1e};
inline const QColor orange{0xc9, 0x6a, 0x00};
inline const QColor link{0x1a, 0x5f, 0xd0};

void colour(QWidget *widget, const QColor &colour);
void headline(QWidget *widget);
// The callout style at a weight.
void callout(QWidget *widget, QFont::Weight weight);
} // namespace AssistantStyle
