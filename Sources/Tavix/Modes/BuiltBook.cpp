#include "BuiltBook.h"

#include "WindowlessModes.h"

#include <TavixPDF/PageOCR.h>
#include <TavixPDF/ReadNotice.h>

#include <QDir>

#include <unistd.h>

BookBuilder::Output builtBook(const QString &path)
{
    std::optional<BookBuilder::Output> output =
        BookBuilder::build(QDir::current().absoluteFilePath(path), true, 0.4, {}, {});
    if (!output)
        fail(u"cannot read "_qs + path);
    // Lost pages are said, not dropped in silence; the book itself is still written.
    if (const std::optional<QString> notice =
            ReadNotice::missing(int(output->imageOnlyPages.size()), output->lostRecognitions > 0,
                                PageOCR::watch()->stalled(), output->unfetchedPages)) {
        const QByteArray line = (*notice + u'\n').toUtf8();
        (void)::write(STDERR_FILENO, line.constData(), size_t(line.size()));
    }
    return std::move(*output);
}
