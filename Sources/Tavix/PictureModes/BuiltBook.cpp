#include "BuiltBook.h"

#include "Modes/OpenedPdf.h"
#include "Modes/WindowlessModes.h"

#include <TavixPDF/PageOCR.h>
#include <TavixPDF/ReadNotice.h>

#include <QDir>

BookBuilder::Output builtBook(const QString &path)
{
    const PdfDocument document = openedPdf(path);
    std::optional<BookBuilder::Output> output =
        BookBuilder::build(document, QDir::current().absoluteFilePath(path), true, 0.4, {}, {});
    if (!output)
        fail(u"cannot read "_qs + path);
    // Lost pages are said, not dropped in silence; the book itself is still written.
    if (const std::optional<QString> notice =
            ReadNotice::missing(int(output->imageOnlyPages.size()), output->lostRecognitions > 0,
                                PageOCR::watch()->stalled(), output->unfetchedPages,
                                output->crowdedPages))
        complain(*notice);
    return std::move(*output);
}
