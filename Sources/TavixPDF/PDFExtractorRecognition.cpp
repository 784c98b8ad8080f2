// Where page text extraction hands a page that is a picture to text recognition.

#include "PDFExtractor.h"

#include "PageOCR.h"

#include <Pdf/PdfPage.h>

QList<TextSegment> PDFExtractor::recognize(const PdfPage &page)
{
    const QImage image = PageOCR::render(page);
    if (image.isNull())
        return {};
    const QSizeF shown = page.geometry().displaySize();
    return PageOCR::lines(image, shown.width(), shown.height(), true);
}

const PDFExtractor::Recognition PDFExtractor::recognition{PageOCR::width, PageOCR::thread, PDFExtractor::recognize};
