#pragma once
// The block builder: one leaf's rows become drafts of figures, equations, tables, paragraphs
// (list items among them), headings and footnotes, with the layout flags the later stages read.

#include <TavixCore/Book.h>
#include <TavixCore/LayoutRecords.h>

#include <QList>
#include <QStringView>

namespace Layout {

// The drafts of one leaf in reading order; its first paragraph draft opens the leaf.
QList<Draft> blocks(const QList<Row> &rows, const PageInput &page, double body, double pitch, double top);

// Lines cut into paragraph, heading and footnote drafts. Only the page's index and height are read.
QList<Draft> paragraphs(const QList<Line> &lines, const PageInput &page, double body, double pitch);

// A bullet, or "1." / "(2)" / "3)" followed by white space.
bool startsListItem(QStringView text);
// A note of a paper's first page: "Date: ", "Received by the editors ", a subject classification.
bool isFrontMatterNote(QStringView text);

} // namespace Layout
