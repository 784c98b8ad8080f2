#include "PdfViewSelection.h"

#include "PdfDocument.h"

#include <algorithm>

QList<PdfViewSelection::Line> PdfViewSelection::lines(const PdfDocument &document) const
{
    QList<Line> out;
    for (const Part &part : parts) {
        const PdfPageText text = document.page(part.page).text();
        for (const PdfTextLine &line : text.lines()) {
            const int start = std::max(part.range.start, line.range.start);
            const int end = std::min(part.range.end(), line.range.end());
            if (end <= start)
                continue;
            const PdfTextRange range{start, end - start};
            out.append(Line{part.page, range, text.bounds(range), text.string().mid(start, range.length)});
        }
    }
    return out;
}
