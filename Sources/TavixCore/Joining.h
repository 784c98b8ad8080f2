#pragma once
// Joining across columns and pages: paragraphs that run on into the next leaf, table captions set
// as ordinary paragraphs, and tables continued on the next page.

#include <TavixCore/LayoutRecords.h>

#include <QList>

namespace Layout {

// Adds a new draft to the book's drafts, or joins it onto the earlier paragraph it continues,
// with a page turn where the text crosses onto another page.
void append(const Draft &draft, QList<Draft> &drafts);

// Gives each captionless table the caption paragraph printed just before (or else just after) it.
void attachCaptions(QList<Draft> &drafts);

// Joins a table with its continuation on the next page, dropping a repeated header row and the
// "(continued)" notes between the parts.
void joinSplitTables(QList<Draft> &drafts);

} // namespace Layout
