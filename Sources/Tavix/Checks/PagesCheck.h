#pragma once
// The page-commands check ("--pages-check"): deletes, moves, inserts, extracts and rotates pages of
// a PDF of five pages or more in its real window, with undo and redo through the file swaps, and
// reports what it finds with copies of the file beside the report.

#include <TavixPDF/PageTreePlan.h>

#include <QList>
#include <QString>

#include <optional>

class TavixDocument;

namespace PagesCheck {

// Starts the check on the window's document; the process ends when it is over.
void run(TavixDocument &document, const QString &out);

// A plan as text: each page's 0-based index or "-" for a blank page, joined by ","; "nil" for none.
QString order(const std::optional<QList<PageTree::Item>> &plan);

} // namespace PagesCheck
