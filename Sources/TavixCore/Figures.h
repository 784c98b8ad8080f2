#pragma once
// Figures found from the text layout alone: a caption row that names a figure, the small label
// rows drawn inside the picture, and an empty band of at least three line pitches beside the caption.

#include <TavixCore/Book.h>
#include <TavixCore/LayoutRecords.h>

#include <QList>

namespace Layout {

// A half-open range of row indices.
struct IndexRange {
    qsizetype lower = 0;
    qsizetype upper = 0;
    bool contains(qsizetype i) const { return lower <= i && i < upper; }
    bool isEmpty() const { return upper <= lower; }
    friend bool operator==(const IndexRange &, const IndexRange &) = default;
};

// One figure of a leaf. For a caption below the picture `caption` holds only its first row.
struct PictureRows {
    IndexRange labels;
    IndexRange caption;
    Box box;
    bool above = false; // the caption stands above the picture
    friend bool operator==(const PictureRows &, const PictureRows &) = default;
};

// The figures of one leaf, in the order of their caption rows. `page` is the whole cleaned page;
// `top` is the page's top edge below a removed running head.
QList<PictureRows> pictures(const QList<Row> &rows, const PageInput &page, double body, double pitch, double top);

// Row helpers shared with the block builders: the segments' texts joined by single spaces, and
// the largest font size (`body` for a row without segments).
QString rowText(const Row &row);
double rowSize(const Row &row, double body);

} // namespace Layout
