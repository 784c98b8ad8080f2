#pragma once
// What Read mode says in place of a book without text, or above a book that lacks pages.

#include <QList>
#include <QString>
#include <optional>

struct ReadNotice {
    // Instead of an empty book. `scans` image-only pages; `stalled`: a page recognition was lost
    // during the build; `forGood`: recognition has stopped answering until the program restarts.
    static QString empty(int scans, bool stalled, bool forGood);
    // Above a book with text: recognition lost scanned pages, and pages that could not be read at
    // all, or held too much text to be read (0-based), are missing.
    static std::optional<QString> missing(int scans, bool stalled, bool forGood, const QList<int> &unfetched = {},
                                          const QList<int> &crowded = {});
    // For a file that does not open as a PDF.
    static QString unreadable();
};
