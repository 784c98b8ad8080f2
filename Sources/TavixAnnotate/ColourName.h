#pragma once

#include <Pdf/PdfAnnotation.h>

#include <QString>

#include <utility>

namespace ColourName {
// A plain name ("yellow", "gray", ...) and "#RRGGBB" of a colour in sRGB.
std::pair<QString, QString> of(const PdfColor &color);
} // namespace ColourName
