#pragma once

#include <Pdf/PdfGeometry.h>
#include <Pdf/PdfText.h>

#include <QPointF>

// Where a point of a page falls in the page's text. Points are in the page's displayDown space
// (as shown, rotation applied), so that "before" and "after" follow the text as the reader sees it.
namespace TextHits {

// The caret position (a UTF-16 index from 0 to the text's length) nearest to `point`: on the
// line under the point, or else the nearest line, before or after the character there.
int caret(const PdfPageText &text, const PdfPageGeometry &geometry, QPointF point);
// The character under `point` on the nearest line, or -1 for a page without text.
int character(const PdfPageText &text, const PdfPageGeometry &geometry, QPointF point);
// True when `point` lies on a character (within its bounds grown by `slack` points).
bool onText(const PdfPageText &text, const PdfPageGeometry &geometry, QPointF point, double slack = 1);

// The word that holds `index` (letters and digits as the Unicode word rules join them); a
// character outside any word is its own range.
PdfTextRange word(const PdfPageText &text, int index);
// The line that holds `index`.
PdfTextRange line(const PdfPageText &text, int index);

} // namespace TextHits
