// Where page text extraction hands a page that is a picture to text recognition.

#include "PDFExtractor.h"

#include "PageOCR.h"

QList<TextSegment> PDFExtractor::recognize(const PdfPage &page, const QRectF &crop)
{
    const QImage image = PageOCR::render(page, crop);
    if (image.isNull())
        return {};
    return PageOCR::lines(image, crop.width(), crop.height(), true);
}
