/*
 * Turns page sizes and layout options into page rectangles, then answers geometric queries from
 * them. The constructor does all the arranging: it groups pages into spreads, measures each spread
 * on its own, then sets the shown ones one after another along the scroll direction. The queries
 * change nothing. Area and point lookups first halve the ordered list of placed spreads, then test
 * the rectangles of the pages in the spreads they reach.
 */
#include "PdfViewLayout.h"

#include <algorithm>

namespace {

bool twoUp(PdfDisplayMode mode) { return mode == PdfDisplayMode::twoUp || mode == PdfDisplayMode::twoUpContinuous; }
bool continuous(PdfDisplayMode mode)
{
    return mode == PdfDisplayMode::singlePageContinuous || mode == PdfDisplayMode::twoUpContinuous;
}

// The first page of each spread.
QList<int> spreadStarts(int count, const PdfLayoutOptions &options)
{
    QList<int> starts;
    starts.reserve(count);
    int i = 0;
    // A book's cover takes a spread of its own, which shifts the pairing by one: five pages start
    // spreads at 0, 1 and 3, against 0, 2 and 4 without a cover.
    if (twoUp(options.mode) && options.displaysAsBook && count > 0)
        starts.append(i++);
    for (const int step = twoUp(options.mode) ? 2 : 1; i < count; i += step)
        starts.append(i);
    return starts;
}

} // namespace

PdfViewLayout::PdfViewLayout(const QList<QSizeF> &sizes, const PdfLayoutOptions &options, int shownPage)
{
    const int count = int(sizes.size());
    m_rects = QList<QRectF>(count);
    m_spreadStart = spreadStarts(count, options);
    const int spreads = spreadCount();
    const double gap = options.gap;
    const bool pairs = twoUp(options.mode);

    // Each spread's pages side by side. A lone page of a two-up layout keeps its slot: the book's
    // cover on the right, a last odd page on the left; the empty slot is as wide as the page.
    // The pages' rects are left relative to the spread; answers the spread's size.
    auto place = [&](int s) {
        const int first = m_spreadStart[s], end = spreadEnd(s);
        double height = 0;
        for (int p = first; p < end; ++p)
            height = std::max(height, sizes[p].height());
        // With pages 100 wide and a gap of 8, a cover starts at 108 and a last odd page at 0; both
        // spreads come out 208 wide, like a full pair.
        double x = 0;
        const bool alone = end - first == 1;
        const bool coverAlone = pairs && alone && options.displaysAsBook && s == 0;
        const bool lastAlone = pairs && alone && !coverAlone;
        if (coverAlone)
            x = sizes[first].width() + gap;
        for (int p = first; p < end; ++p) {
            // Shorter pages are centred on the tallest: 80 beside 100 starts at 10.
            m_rects[p] = QRectF(x, (height - sizes[p].height()) / 2, sizes[p].width(), sizes[p].height());
            x += sizes[p].width() + gap;
        }
        x -= gap;
        if (lastAlone)
            x += gap + sizes[first].width();
        return QSizeF(std::max(0.0, x), height);
    };

    // Must be filled before the shown spread is chosen, since spreadOf() reads it.
    m_spreadOfPage = QList<int>(count, -1);
    for (int s = 0; s < spreads; ++s)
        for (int p = m_spreadStart[s], end = spreadEnd(s); p < end; ++p)
            m_spreadOfPage[p] = s;
    QList<int> shown;
    if (continuous(options.mode)) {
        shown.reserve(spreads);
        for (int s = 0; s < spreads; ++s)
            shown.append(s);
    } else if (count > 0) {
        // A page out of range shows the first or last spread. The clamp needs at least one page,
        // or its upper bound would fall below its lower.
        shown.append(spreadOf(std::clamp(shownPage, 0, count - 1)));
    }
    QList<QSizeF> placed(spreads);
    QSizeF across(0, 0);
    // Spreads that are not shown are measured too, so the largest size does not depend on the page
    // shown.
    for (int s = 0; s < spreads; ++s) {
        placed[s] = place(s);
        m_largest = m_largest.expandedTo(placed[s]);
    }
    for (int s : shown)
        across = across.expandedTo(placed[s]);
    // Placing gave every page a rect; emptying those not shown makes contains() false for them.
    // The list keeps its length, which spreadEnd() relies on.
    if (!continuous(options.mode))
        for (int p = 0; p < count; ++p)
            if (!shown.contains(m_spreadOfPage[p]))
                m_rects[p] = QRectF();
    m_largest += QSizeF(2 * gap, 2 * gap);

    const bool vertical = options.direction == PdfDisplayDirection::vertical;
    m_vertical = vertical;
    m_placed.reserve(shown.size());
    // Two spreads 100 long with a gap of 8 lie at 8 to 108 and 116 to 216, leaving 224, which
    // already includes the closing margin.
    double along = gap;
    for (int s : shown) {
        const QSizeF &size = placed[s];
        const QPointF origin = vertical ? QPointF(gap + (across.width() - size.width()) / 2, along)
                                        : QPointF(along, gap + (across.height() - size.height()) / 2);
        for (int p = m_spreadStart[s], end = spreadEnd(s); p < end; ++p)
            m_rects[p].translate(origin);
        const double length = vertical ? size.height() : size.width();
        // The spread's number is stored because it differs from the position in this list when a
        // single later spread is shown.
        m_placed.append({s, along, along + length});
        along += length + gap;
    }
    m_size = vertical ? QSizeF(across.width() + 2 * gap, std::max(along, 2 * gap))
                      : QSizeF(std::max(along, 2 * gap), across.height() + 2 * gap);
}

QRectF PdfViewLayout::pageRect(int page) const
{
    return page >= 0 && page < m_rects.size() ? m_rects[page] : QRectF();
}

QList<int> PdfViewLayout::spread(int s) const
{
    QList<int> pages;
    if (s >= 0 && s < spreadCount())
        for (int p = m_spreadStart[s], end = spreadEnd(s); p < end; ++p)
            pages.append(p);
    return pages;
}

int PdfViewLayout::spreadOf(int page) const { return m_spreadOfPage.value(page, -1); }

qsizetype PdfViewLayout::firstPlacedReaching(double along) const
{
    // Halving works because the ends ascend in placing order. When every spread ends before the
    // position, the result is the list's size.
    return std::partition_point(m_placed.begin(), m_placed.end(), [&](const Placed &p) { return p.end < along; }) -
           m_placed.begin();
}

QList<int> PdfViewLayout::pagesIn(const QRectF &area) const
{
    QList<int> pages;
    const double last = m_vertical ? area.bottom() : area.right();
    // The halving narrows in one direction only, so each page is still tested against the area;
    // merely touching its edge does not count.
    for (qsizetype i = firstPlacedReaching(alongOf(area.topLeft())); i < m_placed.size() && m_placed[i].start <= last; ++i)
        for (int p = m_spreadStart[m_placed[i].spread], end = spreadEnd(m_placed[i].spread); p < end; ++p)
            if (m_rects[p].intersects(area))
                pages.append(p);
    return pages;
}

int PdfViewLayout::pageNearest(QPointF point) const
{
    // Spreads are looked at outwards from the point along the direction, until the next one on
    // either side lies further along than the nearest page found is in all.
    const double along = alongOf(point);
    // Past the last spread the search starts at the last one. With nothing placed this is -1, and
    // neither loop below runs.
    const qsizetype from = std::min(firstPlacedReaching(along), m_placed.size() - 1);
    int best = -1;
    double bestDistance = 0;
    auto consider = [&](qsizetype i) {
        for (int p = m_spreadStart[m_placed[i].spread], end = spreadEnd(m_placed[i].spread); p < end; ++p) {
            const QRectF &r = m_rects[p];
            if (r.isEmpty())
                continue;
            const double dx = std::max({r.left() - point.x(), 0.0, point.x() - r.right()});
            const double dy = std::max({r.top() - point.y(), 0.0, point.y() - r.bottom()});
            const double distance = dx * dx + dy * dy;
            // Equal distances go to the lower page: at 112, midway between pages ending at 108 and
            // starting at 116, the first wins though the second is considered earlier.
            if (best < 0 || distance < bestDistance || (distance == bestDistance && p < best)) {
                best = p;
                bestDistance = distance;
            }
        }
    };
    // The distance along the direction is the least any page of that spread can have, so a larger
    // one ends the search. It is squared to match bestDistance, and a tie goes on so that the
    // lower page can win.
    auto beyondBest = [&](double gap) { return best >= 0 && gap > 0 && gap * gap > bestDistance; };
    for (qsizetype i = from; i >= 0 && !beyondBest(along - m_placed[i].end); --i)
        consider(i);
    for (qsizetype i = from + 1; i < m_placed.size() && !beyondBest(m_placed[i].start - along); ++i)
        consider(i);
    return best;
}
