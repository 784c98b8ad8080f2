/*
 * Locates pictures by the empty space that borders their captions. A finder built for one leaf
 * goes through its rows top to bottom and, at each caption, first tries the space above or to its
 * left; it tries the space below only when no label rows lead up to the caption. Row indices refer
 * to the leaf, but the edges of the empty space come from the segments of the whole page, so text
 * of a neighbouring leaf can bound a picture too.
 */
#include <TavixCore/Figures.h>

#include <TavixCore/LayoutSupport.h>
#include <TavixCore/Tables.h>
#include <TavixCore/TextTests.h>

#include <Foundation/Regex.h>

namespace Layout {
namespace {

const Regex &figureCaption()
{
    // The number must be followed by ".", ":", "|" or the end of the text, so "Fig. 2a: Setup" is
    // a caption while "Figure 3 shows" is running text.
    static const Regex re(u"^(Figure|FIGURE|Fig\\.?|FIG\\.?)\\s*[0-9]+[a-z]?\\s*([.:|]|$)"_qs);
    return re;
}

const Regex &numberedHeading()
{
    // Needs a capital after the number: "2.1 Method" matches, "12 samples" does not.
    static const Regex re(u"^[0-9]+(\\.[0-9]+)*\\s+\\p{Lu}"_qs);
    return re;
}

const Regex &tableCaption()
{
    // Looser than the figure test: a space may follow the number, so "Table 2 shows" matches too.
    // It only decides whether a run of two rows is tried as a table.
    static const Regex re(u"^(Table|Tab\\.|TABLE)\\s+[0-9IVX]+[.:]?(\\s|$)"_qs);
    return re;
}

double centreOf(const Box &box) { return box.x + box.width * 0.5; }

class FigureFinder {
public:
    FigureFinder(const QList<Row> &rows, const PageInput &page, double body, double pitch, double top)
        : rows(rows), page(page), body(body), pitch(pitch), top(top)
    {
        left = smallest(rows, [](const Row &r) { return r.box.x; });
        right = largest(rows, [](const Row &r) { return r.box.maxX(); });
        middle = (left + right) / 2;
        span = right - left;
        for (const Row &row : rows)
            texts.append(rowText(row));
    }

    QList<PictureRows> find()
    {
        QList<PictureRows> found;
        for (qsizetype c = 0; c < rows.size(); ++c) {
            if (!figureCaption().contains(texts[c]))
                continue;
            // The figures found so far are passed along because the last one limits which rows
            // this caption may claim.
            if (const auto figure = below(c, found))
                found.append(*figure);
        }
        return found;
    }

private:
    bool overlapsLeaf(const Box &b) const { return b.maxX() > left && b.x < right; }

    // The nearest page segment below a row within the leaf's width; first in page order on ties.
    const TextSegment *nearestBelow(const Row &row) const
    {
        const TextSegment *best = nullptr;
        for (const TextSegment &s : page.segments)
            if (s.box.y > row.box.y + 0.5 && overlapsLeaf(s.box) && (!best || s.box.y < best->box.y))
                best = &s;
        return best;
    }

    // A one-segment caption set right of the middle, with the next caption far below it: the
    // picture stands beside the caption, to its left.
    bool sideCaption(const Row &row) const
    {
        // With a leaf from 100 to 500 the middle is 300 and the span 400, so the caption's centre
        // must lie beyond 360.
        if (row.segments.size() != 1 || !(centreOf(row.segments[0].box) - middle > 0.15 * span))
            return false;
        const TextSegment *next = nearestBelow(row);
        return next && next->box.y - row.box.maxY() >= 3 * pitch && figureCaption().contains(next->text);
    }

    // A row that may be drawn inside a picture: small type, and not a line of running text.
    bool labelRow(qsizetype k) const
    {
        const Row &row = rows[k];
        if (rowSize(row, body) >= 1.12 * body)
            return false;
        if (row.segments.size() != 1)
            return true;
        const TextSegment &s = row.segments[0];
        if (s.box.width >= 0.6 * span)
            return false;
        // Sentence, heading and paragraph tests apply only to a row starting within one font size
        // of the leaf's left edge; a short row set further in is a label whatever it says.
        if (s.fontSize > s.box.x - left) {
            if (endsSentence(s.text) || numberedHeading().contains(s.text))
                return false;
            // The allowed distance shrinks with the row's type: at body 10 and pitch 12, a row in
            // size 8 ends the paragraph only up to 13.92 below the top of the wide line above, not
            // 17.4.
            if (k >= 1) {
                const Row &above = rows[k - 1];
                if (above.segments.size() == 1 && above.box.width >= 0.85 * span
                    && row.box.y - above.box.y <= 1.45 * pitch * std::max(1.0, s.fontSize) / body)
                    return false; // the last line of a paragraph
            }
        }
        return true;
    }

    // How far a figure reaches sideways: the leaf's width when other rows stand outside the
    // caption's, else across the page up to the nearest text in the figure's band.
    std::pair<double, double> extent(const Row &reference, IndexRange own, double bandTop, double bandBottom) const
    {
        const Box &ref = reference.box;
        bool outside = false;
        // Rows of the figure itself are skipped; another row counts as outside once it passes
        // either edge of the caption by more than one body size.
        for (qsizetype i = 0; i < rows.size() && !outside; ++i) {
            const Box &b = rows[i].box;
            outside = !own.contains(i) && !(b.x >= ref.x - body && b.maxX() <= ref.x + ref.width + body);
        }
        double l, r;
        if (outside && span > 1.05 * ref.width) {
            l = left - 0.5 * body;
            r = right + 0.5 * body;
        } else {
            const QList<TextSegment> &all = page.segments;
            const double pageLeft = all.isEmpty() ? left : smallest(all, [](const TextSegment &s) { return s.box.x; });
            const double pageRight = all.isEmpty() ? right : largest(all, [](const TextSegment &s) { return s.box.maxX(); });
            QList<TextSegment> leftOf, rightOf;
            for (const TextSegment &s : all) {
                if (!(s.box.maxY() > bandTop && s.box.y < bandBottom))
                    continue;
                if (s.box.maxX() <= left)
                    leftOf.append(s);
                if (s.box.x >= right)
                    rightOf.append(s);
            }
            // The tighter bound wins on each side: the nearest text beside the leaf in this band,
            // or the outermost text of the page widened by half a body size.
            l = std::max(largest(leftOf, [](const TextSegment &s) { return s.box.maxX(); }, 0),
                         std::min(left, pageLeft) - 0.5 * body);
            r = std::min(smallest(rightOf, [](const TextSegment &s) { return s.box.x; }, page.width),
                         std::max(right, pageRight) + 0.5 * body);
        }
        if (l < 0)
            l = 0;
        if (r > page.width)
            r = page.width;
        return {l, r};
    }

    // A figure above its caption row c (or beside it), or else one below it.
    std::optional<PictureRows> below(qsizetype c, const QList<PictureRows> &found) const
    {
        qsizetype w = 0;
        if (!found.isEmpty()) {
            const PictureRows &p = found.last();
            // Rows of the previous figure are closed to this one, except after a side caption: the
            // search may then go back up to that figure's first label row, past its caption.
            w = std::max(p.labels.upper, p.caption.upper);
            if (!p.above && sideCaption(rows[p.caption.lower]))
                w = p.labels.lower;
        }
        if (c < w)
            return std::nullopt;

        qsizetype start = c;
        for (qsizetype k = c - 1; k >= w && labelRow(k); --k)
            start = k;

        // Tables drawn above the caption are no part of the picture.
        qsizetype s = start;
        for (qsizetype k = start; k < c;) {
            if (rows[k].segments.size() < 2) {
                ++k;
                continue;
            }
            // Gathers closely spaced rows of two or more segments. If rows 5 to 7 of a stretch 4
            // to 9 form a table, s becomes 8 and only rows 8 and 9 stay labels; a later table
            // moves s further down.
            const qsizetype runStart = k++;
            while (k < c && rows[k].segments.size() >= 2 && rows[k].box.y - rows[k - 1].box.y <= 1.6 * pitch)
                ++k;
            const qsizetype length = k - runStart;
            const bool test = length >= 3
                || (length == 2 && runStart >= 1 && tableCaption().contains(texts[runStart - 1]));
            if (test && table(std::span<const Row>(rows.constData() + runStart, size_t(length))))
                s = k;
        }

        const Row &caption = rows[c];
        const double limit = (s == c ? caption.box.y : rows[s].box.y) + 0.5;
        QList<TextSegment> aboveRegion;
        for (const TextSegment &seg : page.segments)
            if (seg.box.maxY() <= limit && overlapsLeaf(seg.box))
                aboveRegion.append(seg);
        const double topEdge = aboveRegion.isEmpty()
            ? top : largest(aboveRegion, [](const TextSegment &seg) { return seg.box.maxY(); });

        // Measured down to the caption itself, across the label rows, so labels do not use up the
        // required space.
        if (caption.box.y - topEdge >= 3 * pitch) {
            auto [l, r] = extent(caption, {s, c + 1}, topEdge, caption.box.y);
            double bottom = caption.box.y;
            // The picture ends at the caption's left edge and runs down to the first text below
            // the caption's top that reaches into its width, or to the page's bottom.
            if (s == c && sideCaption(caption)) {
                r = caption.box.x;
                bottom = page.height;
                bool any = false;
                for (const TextSegment &seg : page.segments) {
                    if (seg.box.y > caption.box.y + 0.5 && seg.box.x < caption.box.x && seg.box.maxX() > l
                        && (!any || seg.box.y < bottom)) {
                        bottom = seg.box.y;
                        any = true;
                    }
                }
            }
            return PictureRows{{s, c}, {c, c + 1}, {l, topEdge, r - l, bottom - topEdge}, false};
        }
        // Labels above without enough space rule out a figure here; the space below is not tried.
        if (s == c)
            return under(c);
        return std::nullopt;
    }

    // A figure below its caption row c.
    std::optional<PictureRows> under(qsizetype c) const
    {
        const Row &caption = rows[c];
        const double capY = caption.box.y;

        // A caption row that goes on with the sentence of the line above is running text.
        QList<TextSegment> higher;
        for (const TextSegment &s : page.segments)
            if (s.box.y < capY - 0.5 && overlapsLeaf(s.box))
                higher.append(s);
        if (!higher.isEmpty()) {
            const double lineTop = largest(higher, [](const TextSegment &s) { return s.box.y; });
            if (capY - lineTop <= 1.45 * pitch) {
                // The rightmost segment of the line above, allowing half a pitch of uneven height,
                // holds the words the caption row would continue.
                const TextSegment *ender = nullptr;
                for (const TextSegment &s : higher)
                    if (lineTop - s.box.y <= 0.5 * pitch && (!ender || s.box.maxX() > ender->box.maxX()))
                        ender = &s;
                if (ender && !endsSentence(ender->text))
                    return std::nullopt;
            }
        }

        const qsizetype n = rows.size();
        qsizetype e = c + 1;
        // Caption rows run on while closely spaced, up to 17.4 at pitch 12; another caption ends
        // them, and the labels after them, so it can start its own figure.
        while (e < n && rows[e].box.y - rows[e - 1].box.y <= 1.45 * pitch && !figureCaption().contains(texts[e]))
            ++e;
        qsizetype d = e;
        while (d < n && labelRow(d) && !figureCaption().contains(texts[d]))
            ++d;

        const double from = rows[d > e ? d - 1 : e - 1].box.maxY() - 0.5;
        QList<TextSegment> lower;
        for (const TextSegment &s : page.segments)
            if (s.box.y >= from && overlapsLeaf(s.box))
                lower.append(s);
        // Without text further down nothing marks the picture's lower edge, so no figure is
        // reported.
        if (lower.isEmpty())
            return std::nullopt;
        const double bottom = smallest(lower, [](const TextSegment &s) { return s.box.y; });
        const double topY = rows[e - 1].box.maxY();
        if (bottom - topY < 3 * pitch)
            return std::nullopt;
        const auto [l, r] = extent(caption, {c, d}, topY, bottom);
        return PictureRows{{e, d}, {c, e}, {l, topY, r - l, bottom - topY}, true};
    }

    // Held by reference, so both must outlive the finder; the results carry only indices and
    // boxes.
    const QList<Row> &rows;
    const PageInput &page;
    const double body, pitch, top;
    double left = 0, right = 0, middle = 0, span = 0;
    QStringList texts;
};

} // namespace

QString rowText(const Row &row)
{
    QStringList texts;
    texts.reserve(row.segments.size());
    for (const TextSegment &s : row.segments)
        texts.append(s.text);
    return texts.join(u' ');
}

double rowSize(const Row &row, double body)
{
    return row.segments.isEmpty() ? body : largest(row.segments, [](const TextSegment &s) { return s.fontSize; });
}

QList<PictureRows> pictures(const QList<Row> &rows, const PageInput &page, double body, double pitch, double top)
{
    // The finder takes the leaf's edges from its rows, so it needs at least one.
    if (rows.isEmpty())
        return {};
    return FigureFinder(rows, page, body, pitch, top).find();
}

} // namespace Layout
