// Where page text extraction hands a page that is a picture to text recognition.

#include "PDFExtractor.h"

// Text recognition is not part of this build yet: a picture page yields no recognised lines, so
// it keeps its own segments (or none) and stays listed among the image-only pages.
QList<TextSegment> PDFExtractor::recognize(const PdfPage &, const QRectF &)
{
    return {};
}
