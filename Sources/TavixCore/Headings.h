#pragma once
// The heading stage: chapter labels joined to their headings, body-size section heads, run-in
// heads split from their paragraphs, the title, and heading levels.

#include <TavixCore/Book.h>
#include <TavixCore/LayoutRecords.h>

#include <QList>

namespace Layout {

// The finished book from the joined drafts of the whole document.
Book finish(QList<Draft> drafts, double body);

// In a document without headings of its own: centred one-line heads set in body type.
void centredHeads(QList<Draft> &drafts, double body);

// Levels 1 to 5 for every heading (ranks of size and numbering), and the drafts' blocks.
QList<Block> levels(const QList<Draft> &drafts);

} // namespace Layout
