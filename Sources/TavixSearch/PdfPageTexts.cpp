#include <TavixSearch/PdfPageTexts.h>

#include <Pdf/PdfDocument.h>
#include <Pdf/PdfFailure.h>

PdfText readPdfPageTexts(const QString &path)
{
    PdfText result;
    try {
        const PdfDocument document = PdfDocument::open(path);
        if (document.isLocked()) {
            result.opened = PdfText::Opened::locked;
            return result;
        }
        const int count = document.pageCount();
        result.opened = PdfText::Opened::yes;
        for (int i = 0; i < count; ++i) {
            // A page that cannot be read keeps its place with no text.
            QString text;
            try {
                text = document.page(i).text().string();
            } catch (const PdfFailure &) {
            }
            result.pages.append(text);
        }
    } catch (const PdfFailure &failure) {
        result.opened = failure.kind == PdfFailure::Kind::locked ? PdfText::Opened::locked : PdfText::Opened::failed;
        result.pages.clear();
    }
    return result;
}
