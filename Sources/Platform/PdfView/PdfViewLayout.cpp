#include "PdfViewLayout.h"

#include <algorithm>

namespace {

bool twoUp(PdfDisplayMode mode) { return mode == PdfDisplayMode::twoUp || mode == PdfDisplayMode::twoUpContinuous; }
bool continuous(PdfDisplayMode mode)
{
    return mode == PdfDisplayMode::singlePageContinuous || mode == PdfDisplayMode::twoUpContinuous;
}

QList<QList<int>> makeSpreads(int count, const PdfLayoutOptions &options)
{
    QList<QList<int>> spreads;
    if (!twoUp(options.mode)) {
        for (int i = 0; i < count; ++i)
            spreads.append(QList<int>{i});
        return spreads;
    }
    int i = 0;
    if (options.displaysAsBook && count > 0)
        spreads.append(QList<int>{i++});
    for (; i < count; i += 2)
        spreads.append(i + 1 < count ? QList<int>{i, i + 1} : QList<int>{i});
    return spreads;
}

} // namespace

PdfViewLayout::PdfViewLayout(const QList<QSizeF> &sizes, const PdfLayoutOptions &options, int shownPage)
{
    const int count = int(sizes.size());
    m_rects = QList<QRectF>(count);
    m_spreads = makeSpreads(count, options);
    const double gap = options.gap;
    const bool pairs = twoUp(options.mode);

    // Each spread's pages side by side. A lone page of a two-up layout keeps its slot: the book's
    // cover on the right, a last odd page on the left; the empty slot is as wide as the page.
    struct Placed { QList<QRectF> rects; QSizeF size; };
    auto place = [&](int s) {
        const QList<int> &pages = m_spreads[s];
        Placed out;
        double height = 0;
        for (int p : pages)
            height = std::max(height, sizes[p].height());
        double x = 0;
        const bool coverAlone = pairs && pages.size() == 1 && options.displaysAsBook && s == 0;
        const bool lastAlone = pairs && pages.size() == 1 && !coverAlone;
        if (coverAlone)
            x = sizes[pages[0]].width() + gap;
        for (int p : pages) {
            out.rects.append(QRectF(x, (height - sizes[p].height()) / 2, sizes[p].width(), sizes[p].height()));
            x += sizes[p].width() + gap;
        }
        x -= gap;
        if (lastAlone)
            x += gap + sizes[pages[0]].width();
        out.size = QSizeF(std::max(0.0, x), height);
        return out;
    };

    QList<int> shown;
    if (continuous(options.mode)) {
        for (int s = 0; s < m_spreads.size(); ++s)
            shown.append(s);
    } else if (count > 0) {
        shown.append(spreadOf(std::clamp(shownPage, 0, count - 1)));
    }
    QList<Placed> placed;
    QSizeF across(0, 0);
    for (int s = 0; s < m_spreads.size(); ++s) {
        const Placed p = place(s);
        m_largest = m_largest.expandedTo(p.size);
        if (shown.contains(s))
            across = across.expandedTo(p.size);
        placed.append(p);
    }
    m_largest += QSizeF(2 * gap, 2 * gap);

    const bool vertical = options.direction == PdfDisplayDirection::vertical;
    double along = gap;
    for (int s : shown) {
        const Placed &p = placed[s];
        const QPointF origin = vertical ? QPointF(gap + (across.width() - p.size.width()) / 2, along)
                                        : QPointF(along, gap + (across.height() - p.size.height()) / 2);
        for (int i = 0; i < m_spreads[s].size(); ++i)
            m_rects[m_spreads[s][i]] = p.rects[i].translated(origin);
        along += (vertical ? p.size.height() : p.size.width()) + gap;
    }
    m_size = vertical ? QSizeF(across.width() + 2 * gap, std::max(along, 2 * gap))
                      : QSizeF(std::max(along, 2 * gap), across.height() + 2 * gap);
}

QRectF PdfViewLayout::pageRect(int page) const
{
    return page >= 0 && page < m_rects.size() ? m_rects[page] : QRectF();
}

int PdfViewLayout::spreadOf(int page) const
{
    for (int s = 0; s < m_spreads.size(); ++s)
        if (m_spreads[s].contains(page))
            return s;
    return -1;
}
