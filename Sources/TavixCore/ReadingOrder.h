#pragma once
// Reading order of one page: a recursive XY-cut into leaves (columns and full-width bands), then
// rows within each leaf.

#include <TavixCore/Book.h>
#include <TavixCore/LayoutRecords.h>

#include <QList>
#include <optional>

namespace Layout {

// A vertical strip free of text between x = lo and x = hi.
struct Gutter {
    double lo = 0;
    double hi = 0;
    double middle() const { return (lo + hi) * 0.5; }
    double width() const { return hi - lo; }
    friend bool operator==(const Gutter &, const Gutter &) = default;
};

// At least one run, and on average at least 18 characters a run.
bool prose(const QList<TextSegment> &runs);

// The widest clear vertical strip with prose on both sides, each side at least a fifth of the span.
std::optional<Gutter> gutter(const QList<TextSegment> &runs, double body);

// The leaves of a set of runs, in reading order; together they hold every run once.
QList<QList<TextSegment>> cut(const QList<TextSegment> &runs, double body, int depth = 0);

// One leaf's visual lines, top to bottom, each line's runs left to right.
QList<Row> rows(const QList<TextSegment> &leaf, qint64 leafNumber);

} // namespace Layout
