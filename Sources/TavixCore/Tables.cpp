#include <TavixCore/Tables.h>

#include <TavixCore/LayoutSupport.h>
#include <TavixCore/TextTests.h>

namespace Layout {

QList<ColumnSpan> columns(std::span<const Row> rows)
{
    QList<ColumnSpan> intervals;
    for (const Row &row : rows)
        for (const TextSegment &s : row.segments)
            intervals.append({s.box.x, s.box.x + s.box.width});
    sortBy(intervals, [](const ColumnSpan &c) { return c.start; });
    QList<ColumnSpan> merged;
    for (const ColumnSpan &c : intervals) {
        if (!merged.isEmpty() && c.start < merged.last().end + 3)
            merged.last().end = std::max(merged.last().end, c.end);
        else
            merged.append(c);
    }
    return merged;
}

std::optional<Table> table(std::span<const Row> rows)
{
    if (rows.size() < 2)
        return std::nullopt;
    const QList<ColumnSpan> spans = columns(rows);
    if (spans.size() < 2)
        return std::nullopt;
    bool list = true;
    for (const Row &row : rows)
        list = list && !row.segments.isEmpty() && isListLabel(row.segments.first().text);
    if (list)
        return std::nullopt;
    Table result;
    for (const Row &row : rows) {
        QStringList cells(spans.size());
        for (const TextSegment &s : row.segments) {
            qsizetype column = 0;
            while (column < spans.size()
                   && !(s.box.x >= spans[column].start - 0.5 && s.box.x + s.box.width <= spans[column].end + 0.5))
                ++column;
            if (column == spans.size())
                return std::nullopt;
            QString &cell = cells[column];
            cell = cell.isEmpty() ? s.text : cell + u' ' + s.text;
        }
        result.rows.append(cells);
    }
    return result;
}

} // namespace Layout
