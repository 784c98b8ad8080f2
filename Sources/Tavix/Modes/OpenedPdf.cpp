#include "OpenedPdf.h"

#include "WindowlessModes.h"

#include <Pdf/PdfFailure.h>
#include <TavixPDF/ReadNotice.h>

#include <QDir>

#include <optional>

PdfDocument openedPdf(const QString &path)
{
    std::optional<PdfFailure> failure;
    try {
        PdfDocument document = PdfDocument::open(QDir::current().absoluteFilePath(path));
        if (!document.isLocked())
            return document;
        failure = PdfFailure{PdfFailure::Kind::locked};
    } catch (const PdfFailure &thrown) {
        failure = thrown;
    }
    fail(u"cannot read "_qs + path + u": "_qs + reasonOf(*failure));
}

void tellMissingPages(const QList<int> &pages, const QList<int> &crowded)
{
    if (const std::optional<QString> notice = ReadNotice::missing(0, false, false, pages, crowded))
        complain(*notice);
}
