#include <TavixCore/LayoutAnalyzer.h>

#include <TavixCore/Furniture.h>
#include <TavixCore/Headings.h>
#include <TavixCore/Joining.h>
#include <TavixCore/PageMeasures.h>
#include <TavixCore/Paragraphs.h>
#include <TavixCore/ReadingOrder.h>

Book LayoutAnalyzer::book(const QList<PageInput> &pages)
{
    using namespace Layout;
    const double body = bodySize(pages);
    const QList<PageInput> cleaned = removeFurniture(pages);
    const double pitch = linePitch(cleaned, body);

    QList<Draft> drafts;
    qint64 leaves = 0;
    for (qsizetype k = 0; k < cleaned.size(); ++k) {
        const PageInput &page = cleaned[k];
        const double top = pageTop(pages[k], page);
        const QList<QList<TextSegment>> pageLeaves = cut(page.segments, body);
        for (qsizetype n = 0; n < pageLeaves.size(); ++n)
            for (const Draft &draft : blocks(rows(pageLeaves[n], leaves + n), page, body, pitch, top))
                append(draft, drafts);
        leaves += pageLeaves.size();
    }
    attachCaptions(drafts);
    joinSplitTables(drafts);
    return finish(std::move(drafts), body);
}
