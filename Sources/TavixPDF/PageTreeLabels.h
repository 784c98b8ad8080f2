#pragma once
// Page labels across a page edit: the label ranges of a file, the label of any page, the
// labels a viewer shows, and the new /Nums array that keeps every surviving page's label.

#include "PDFBytesValue.h"
#include "PageTreePlan.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace PDFBytes {
class Document;
}

namespace PageTree {

struct LabelRange {
    qint64 start = 0;    // 0-based index of the range's first page
    PDFBytes::Dict dict; // the page-label dictionary as stored
};

// Labels longer than this are not made: a file can ask for billions of letters.
inline constexpr qsizetype maxLabelLength = 4096;

// The ranges of the catalog's /PageLabels, sorted by start, with a decimal range at page 0 in
// front when none starts there. Throws PDFBytes::Failure (missing "PageLabels" past 32 levels).
QList<LabelRange> labelRanges(const PDFBytes::Document &document);
// The label of the page `offset` pages into a range; none when the number overflows or the
// label would be longer than maxLabelLength.
std::optional<QString> label(const PDFBytes::Dict &range, qint64 offset);
// Each page's label as the PDF engine shows it; empty when the bytes do not open.
QStringList shownLabels(const QByteArray &bytes);
// True when the labels read 1, 2, 3 … (an empty list included).
bool plain(const QStringList &labels);
// The /Nums array for the page order of `plan`. Throws what labelRanges throws.
QList<PDFBytes::Value> labels(const PDFBytes::Document &document, const QList<Item> &plan,
                              const std::optional<QStringList> &shown = std::nullopt);

} // namespace PageTree
