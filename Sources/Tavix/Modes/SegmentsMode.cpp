#include "SegmentsMode.h"

#include "OpenedPdf.h"
#include "WindowlessModes.h"

#include <Foundation/Numbers.h>
#include <TavixPDF/PDFExtractor.h>

#include <algorithm>

namespace {

// One page's lines, ended by the last segment's line (printLine adds the line feed).
QString pageListing(const PageInput &page)
{
    QString out = QStringLiteral("page %1  %2x%3")
                      .arg(page.index)
                      .arg(qint64(page.width))
                      .arg(qint64(page.height));
    QList<TextSegment> segments = page.segments;
    std::stable_sort(segments.begin(), segments.end(), [](const TextSegment &a, const TextSegment &b) {
        return a.box.y != b.box.y ? a.box.y < b.box.y : a.box.x < b.box.x;
    });
    for (const TextSegment &s : segments)
        out += QLatin1Char('\n')
            + Numbers::format("  y%6.1f x%6.1f w%6.1f h%5.1f s%4.1f  ", s.box.y, s.box.x, s.box.width, s.box.height,
                              s.fontSize)
            + s.text;
    return out;
}

} // namespace

int runSegments(const QStringList &arguments)
{
    if (arguments.size() != 2)
        fail(u"usage: Lorewick --segments in.pdf"_qs);
    const PdfDocument document = openedPdf(arguments[1]);
    const PDFExtractor::Result result =
        PDFExtractor::read(document, nullptr, std::nullopt, PDFExtractor::pagesPerOpening, {});
    // Pages between those read are missing, unless the extractor left them out for their text (an
    // ascending list, walked alongside).
    QList<int> missing;
    qsizetype next = 0;
    auto crowded = result.crowdedPages.cbegin();
    const auto skipTo = [&](qsizetype end) {
        for (; next < end; ++next) {
            while (crowded != result.crowdedPages.cend() && *crowded < next)
                ++crowded;
            if (crowded == result.crowdedPages.cend() || *crowded != next)
                missing.append(int(next));
        }
    };
    for (const PageInput &page : result.pages) {
        skipTo(page.index);
        ++next;
        printLine(pageListing(page));
    }
    skipTo(document.pageCount());
    tellMissingPages(missing, result.crowdedPages);
    return 0;
}
