#pragma once
// The outline across a page edit: items that lead only to dropped pages are removed and the
// rest relinked, and the outline of a rewritten file is checked against the file before.

#include "PDFBytesUpdate.h"
#include "PDFBytesValue.h"
#include "PageTreePlan.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class PdfDocument;

namespace PDFBytes {
class Document;
}

namespace PageTree {

// One outline item as the PDF engine presents it.
struct Entry {
    int depth = 0; // 0 for a top-level item
    QString title;
    std::optional<qint64> page; // 0-based index of its destination page
    friend bool operator==(const Entry &, const Entry &) = default;
};

struct PrunedOutline {
    QList<PDFBytes::Written> written; // changed items, then the outline root
    bool any = false;                 // whether any item remains
};

// The outline items depth first, items deeper than 63 left out. Throws PdfFailure.
QList<Entry> entries(const PdfDocument &document);
// Per entry: true for an item to remove (its page is dropped, and so is everything below it).
QList<bool> removable(const QList<Entry> &entries, const QSet<qint64> &kept);
// The outline objects to write for `plan`; none to leave the outline as it is. Never throws.
std::optional<PrunedOutline> prunedOutline(const PDFBytes::Document &document, const PDFBytes::Dict &catalog,
                                           const QByteArray &base, const QList<Item> &plan);
// Throws Failure::outlineChanged unless the rewritten outline is the pruned or the untouched one.
void verifyOutline(const PdfDocument &rewritten, const PdfDocument &base, const QList<Item> &plan);

} // namespace PageTree
