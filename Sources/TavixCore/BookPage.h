#pragma once
// The reader page: the fixed style sheet and page script (resources under :/reader) around a
// composed book's body and the custom palette.

#include <TavixCore/ComposedBook.h>
#include <TavixCore/ReaderOptions.h>
#include <TavixCore/ReaderPalette.h>

#include <QString>
#include <QStringList>

struct BookPage {
    static QString html(const ComposedBook &book, ReaderTheme theme, const ReaderPalette &palette);

    // A book's body cut into pieces of about `size` characters (never fewer than one piece), each
    // ending after a whole block: a long book is shown from its first piece while the others are
    // added. A table's rows stay in the piece of its start.
    static constexpr qsizetype pieceSize = 256 * 1024;
    static QStringList pieces(const QString &body, qsizetype size = pieceSize);

    // The fixed parts, without trailing line breaks.
    static const QString &styleSheet();
    static const QString &script();
};
