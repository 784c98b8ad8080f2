#pragma once

// Internal to the engine layer: the appearance streams of the annotations this program makes.

#include "PdfAnnotation.h"

#include <QByteArray>

namespace PdfEngine {

// The content stream that draws `annotation` in user space, or nothing for a subtype drawn by
// whoever made it. The stream is meant for a form whose bounding box is the annotation's /Rect and
// whose matrix is the identity, so it draws in place: never stretched to the rectangle.
std::optional<QByteArray> appearanceContent(const PdfAnnotation &annotation);

// Whether the content needs the multiply blend mode (as graphics state /Multiply).
bool appearanceMultiplies(const PdfAnnotation &annotation);

} // namespace PdfEngine
