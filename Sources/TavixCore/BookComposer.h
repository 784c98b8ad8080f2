#pragma once
// Turns an analysed book into the composed book: pure, stateless, callable from any thread.

#include <TavixCore/Book.h>
#include <TavixCore/ComposedBook.h>

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

// One rendered picture offered to the composer.
struct BookImage {
    QString source;   // written into the img element as it is
    double width = 0; // of the pictured page region, in points
    double height = 0;
    friend bool operator==(const BookImage &, const BookImage &) = default;
};

struct BookComposer {
    struct NoteMark {
        std::optional<QString> mark;
        QString rest;
        friend bool operator==(const NoteMark &, const NoteMark &) = default;
    };

    // `images` is keyed by block index; figures and equations without one are written as text.
    ComposedBook compose(const Book &book, const QString &fallbackTitle, const QHash<int, BookImage> &images) const;

    // & < > and " as entities; nothing else changes.
    static QString escape(const QString &text);
    // A footnote's leading mark ("12.", "*", "†") split from its text.
    static NoteMark noteMark(const QString &text);
    // What is read aloud for one table row; `header` is the table's first row, for every later row.
    static QString spoken(const QStringList &row, const std::optional<QStringList> &header);
};
