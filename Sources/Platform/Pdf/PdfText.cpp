#include "PdfText.h"

#include <algorithm>

QRectF PdfSelection::bounds() const
{
    QRectF r;
    for (const QRectF &line : lineRects)
        r = r.isNull() ? line : r.united(line);
    return r;
}

QRectF PdfPageText::characterBounds(int index) const
{
    return index >= 0 && index < m_bounds.size() ? m_bounds[index] : QRectF();
}

QRectF PdfPageText::bounds(PdfTextRange range) const
{
    QRectF r;
    const int from = std::max(0, range.start), to = std::min<int>(range.end(), m_bounds.size());
    for (int i = from; i < to; ++i) {
        const QRectF &b = m_bounds[i];
        if (b.isNull())
            continue;
        r = r.isNull() ? b : r.united(b);
    }
    return r;
}

PdfTextRange PdfPageText::lineRange(int index) const
{
    auto it = std::partition_point(m_lines.begin(), m_lines.end(),
                                   [&](const PdfTextLine &l) { return l.range.end() < index; });
    if (it != m_lines.end() && index >= it->range.start && index <= it->range.end())
        return it->range;
    return {index, 0};
}

const PdfFontRun *PdfPageText::font(int index) const
{
    auto it = std::partition_point(m_fonts.begin(), m_fonts.end(),
                                   [&](const PdfFontRun &f) { return f.range.end() <= index; });
    return it != m_fonts.end() && it->range.contains(index) ? &*it : nullptr;
}

PdfSelection PdfPageText::selection(PdfTextRange range) const
{
    PdfSelection s;
    const int from = std::clamp(range.start, 0, int(m_string.size()));
    const int to = std::clamp(range.end(), from, int(m_string.size()));
    s.range = {from, to - from};
    s.string = m_string.mid(from, to - from);
    for (const PdfTextLine &line : m_lines) {
        const int a = std::max(from, line.range.start), b = std::min(to, line.range.end());
        if (a >= b)
            continue;
        QRectF r = bounds({a, b - a});
        if (!r.isNull())
            s.lineRects.append(r);
    }
    return s;
}
