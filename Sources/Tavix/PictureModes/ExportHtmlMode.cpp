#include "BookModes.h"

#include "BuiltBook.h"
#include "Modes/WindowlessModes.h"

#include <TavixCore/BookPage.h>
#include <TavixCore/ReaderPalette.h>

#include <Foundation/Files.h>

int runExportHtml(const QStringList &arguments)
{
    if (arguments.size() != 3)
        fail(u"usage: Lorewick --export-html in.pdf out.html"_qs);
    const QString out = arguments[2];
    const BookBuilder::Output output = builtBook(arguments[1]);
    const QString page = BookPage::html(output.composed.inlined(), ReaderTheme::light,
                                        ReaderPalette(ReaderPalette::defaultPage, ReaderPalette::defaultText));
    QString error;
    if (!Files::replaceAtomically(out, page.toUtf8(), &error))
        fail(error); // "cannot write OUT: " and the system's reason
    return 0;
}
