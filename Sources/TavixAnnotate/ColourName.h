#pragma once

#include <QColor>
#include <QString>

#include <utility>

namespace ColourName {
// A plain name ("yellow", "gray", ...) and "#RRGGBB" of a colour in sRGB.
std::pair<QString, QString> of(const QColor &color);
} // namespace ColourName
