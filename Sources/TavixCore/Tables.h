#pragma once
// Tables: runs of rows whose segments fall into two or more separate columns.

#include <TavixCore/Book.h>
#include <TavixCore/LayoutRecords.h>

#include <QList>
#include <optional>
#include <span>

namespace Layout {

struct ColumnSpan {
    double start = 0;
    double end = 0;
    friend bool operator==(const ColumnSpan &, const ColumnSpan &) = default;
};

// The column spans of the rows: segment intervals merged while less than 3 points apart.
QList<ColumnSpan> columns(std::span<const Row> rows);

// A table of exactly these rows (no caption), or none: fewer than 2 rows or columns, or a list.
std::optional<Table> table(std::span<const Row> rows);

} // namespace Layout
