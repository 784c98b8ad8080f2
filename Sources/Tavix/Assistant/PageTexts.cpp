#include "Assistant/PageTexts.h"

#include <TavixCore/LayoutAnalyzer.h>
#include <TavixPDF/PDFExtractor.h>

namespace PageTexts {

QList<PageText> read(const QString &path)
{
    const std::optional<PDFExtractor::Result> result = PDFExtractor::read(path, nullptr);
    if (!result)
        return {};
    QList<PageText> texts;
    texts.reserve(result->pages.size());
    for (const PageInput &page : result->pages) {
        QStringList lines;
        for (const TextSegment &segment : LayoutAnalyzer::order(page.segments))
            lines.append(segment.text);
        texts.append({page.index + 1, lines.join(u'\n')});
    }
    return texts;
}

} // namespace PageTexts
