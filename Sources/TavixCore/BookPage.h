#pragma once
// The reader page: the fixed style sheet and page script (resources under :/reader) around a
// composed book's body and the custom palette.

#include <TavixCore/ComposedBook.h>
#include <TavixCore/ReaderOptions.h>
#include <TavixCore/ReaderPalette.h>

#include <QString>

struct BookPage {
    static QString html(const ComposedBook &book, ReaderTheme theme, const ReaderPalette &palette);

    // The fixed parts, without trailing line breaks.
    static const QString &styleSheet();
    static const QString &script();
};
