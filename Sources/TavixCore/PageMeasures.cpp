/*
 * Takes the measures from the segments' sizes and boxes. bodySize has to run first, since
 * linePitch uses its result to pick out body lines and to bound the distances it accepts.
 */
#include <TavixCore/PageMeasures.h>

#include <TavixCore/LayoutSupport.h>

#include <QSet>
#include <cmath>
#include <map>

namespace Layout {

double bodySize(const QList<PageInput> &pages)
{
    // Ordered by `ascending`, so that a NaN size gets a place of its own at the end instead of
    // breaking the map's order.
    std::map<double, qint64, decltype(&ascending)> weights(ascending);
    for (const PageInput &page : pages)
        for (const TextSegment &segment : page.segments)
            weights[halfPoint(segment.fontSize)] += chars(segment.text);
    if (weights.empty())
        return 10;
    auto best = weights.begin();
    // On equal weight the larger size wins: 500 characters each at 10 and 12 give 12.
    for (auto it = weights.begin(); it != weights.end(); ++it)
        if (it->second > best->second || (it->second == best->second && it->first > best->first))
            best = it;
    return best->first;
}

double linePitch(const QList<PageInput> &pages, double body)
{
    QList<double> kept;
    for (const PageInput &page : pages) {
        QList<TextSegment> lines;
        for (const TextSegment &segment : page.segments)
            if (std::abs(segment.fontSize - body) < 0.6)
                lines.append(segment);
        sortBy(lines, [](const TextSegment &s) { return s.box.y; });
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const Box &a = lines[i - 1].box, &b = lines[i].box;
            const double d = b.y - a.y;
            // For a body of 10 this keeps steps between 7 and 22 whose left edges differ by less
            // than 30, which leaves out runs on one line and wide gaps.
            if (0.7 * body < d && d < 2.2 * body && std::abs(a.x - b.x) < 3 * body)
                kept.append(d);
        }
    }
    return kept.isEmpty() ? 1.2 * body : upperMedian(kept);
}

double pageTop(const PageInput &input, const PageInput &cleaned)
{
    QSet<double> kept;
    for (const TextSegment &segment : cleaned.segments)
        kept.insert(segment.box.y + 0.0); // -0 and +0 are one top
    QList<TextSegment> removed;
    // Segments are matched by their top alone, so one that shares its top with a kept segment does
    // not count as removed.
    for (const TextSegment &segment : input.segments)
        if (segment.box.midY() < input.height * 0.5 && !kept.contains(segment.box.y + 0.0))
            removed.append(segment);
    return largest(removed, [](const TextSegment &s) { return s.box.maxY(); }, 0);
}

} // namespace Layout
