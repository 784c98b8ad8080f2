#include "TextLayerRecognition.h"

#include "PageOCR.h"

#include <Pdf/PdfDocument.h>
#include <Pdf/PdfFailure.h>
#include <Pdf/PdfPage.h>

#include <algorithm>
#include <cmath>

namespace TextLayer {

namespace {

double overlap(const Box &a, const Box &b)
{
    const double w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const double h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

} // namespace

QList<Line> recognize(const PdfPage &page)
{
    const QImage image = PageOCR::render(page);
    if (image.isNull())
        return {};
    const QSizeF size = page.geometry().displaySize();
    QList<Line> lines;
    for (const TextSegment &s : PageOCR::lines(image, size.width(), size.height(), false))
        lines.append({s.text, s.box, s.fontSize});
    return lines;
}

int lostReads()
{
    return PageOCR::lost();
}

bool recognitionStalled()
{
    return PageOCR::watch()->stalled();
}

QList<Box> stampBoxes(const PdfPage &page)
{
    try {
        const PdfPageText text = page.text();
        if (text.string().isEmpty())
            return {};
        const PdfPageGeometry geometry = page.geometry();
        QList<Box> boxes;
        for (const QRectF &rect : text.selection({0, int(text.string().size())}).lineRects) {
            const QRectF shown = geometry.mapRect(rect, PdfSpace::user, PdfSpace::displayDown);
            boxes.append({shown.x(), shown.y(), shown.width(), shown.height()});
        }
        return boxes;
    } catch (const PdfFailure &) {
        return {};
    }
}

QList<Line> withoutStamp(const QList<Line> &lines, const QList<Box> &stamp)
{
    if (stamp.isEmpty())
        return lines;
    QList<Line> kept;
    for (const Line &line : lines) {
        const double area = line.box.width * line.box.height;
        if (area > 0) {
            double covered = 0;
            for (const Box &b : stamp)
                covered += overlap(line.box, Box{b.x - 2, b.y - 2, b.width + 4, b.height + 4});
            if (covered >= 0.5 * area)
                continue;
        }
        kept.append(line);
    }
    return kept;
}

std::optional<Recognized> recognizePages(const PdfDocument &document, const QList<int> &pages,
                                         const std::function<bool(const PdfPage &)> &isStampedScan,
                                         const std::function<bool(int)> &progress)
{
    // Only this pass's own losses count: another window's lost page says nothing about these.
    PageOCR::Tally tally;
    Recognized result;
    for (qsizetype k = 0; k < pages.size(); ++k) {
        const int p = pages[k];
        std::optional<PdfPage> page;
        try {
            if (p >= 0 && p < document.pageCount())
                page = document.page(p);
        } catch (const PdfFailure &) {
        }
        if (!page)
            continue;
        QList<Line> lines = recognize(*page);
        if (isStampedScan(*page))
            lines = withoutStamp(lines, stampBoxes(*page));
        if (tally.lost() > 0)
            throw Failure{Failure::Kind::stalled, -1, {}};
        if (lines.isEmpty())
            result.empty.append(p);
        else
            result.overlays.append({p, lines});
        if (!progress(int(k + 1)))
            return std::nullopt;
    }
    return result;
}

} // namespace TextLayer
