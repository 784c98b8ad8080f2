/*
 * Turns a document's pages into a book: measures the type, strips the furniture, cuts each page
 * into leaves, drafts the blocks page by page, then gathers the drafts in page order and finishes
 * them. The work run through sideBySide writes only to slot k of vectors sized beforehand.
 */
#include <TavixCore/LayoutAnalyzer.h>

#include <TavixCore/Furniture.h>
#include <TavixCore/Headings.h>
#include <TavixCore/Joining.h>
#include <TavixCore/PageMeasures.h>
#include <TavixCore/Paragraphs.h>
#include <TavixCore/ReadingOrder.h>
#include <TavixCore/SideBySide.h>

#include <vector>

Book LayoutAnalyzer::book(const QList<PageInput> &pages)
{
    using namespace Layout;
    const double body = bodySize(pages);
    const QList<PageInput> cleaned = removeFurniture(pages);
    const double pitch = linePitch(cleaned, body);

    // Each page is cut and read on its own, the pages side by side; the leaves are numbered
    // through the document in page order.
    const qsizetype count = cleaned.size();
    std::vector<QList<QList<TextSegment>>> leavesOf(static_cast<size_t>(count));
    sideBySide(count, [&](qsizetype k) { leavesOf[size_t(k)] = cut(cleaned[k].segments, body); });
    // The count of leaves on the pages before: with 2, 3 and 1 leaves on three pages this holds 0,
    // 2 and 5.
    std::vector<qint64> firstLeaf(static_cast<size_t>(count));
    for (qsizetype k = 1; k < count; ++k)
        firstLeaf[size_t(k)] = firstLeaf[size_t(k - 1)] + leavesOf[size_t(k - 1)].size();
    std::vector<QList<Draft>> pageDrafts(static_cast<size_t>(count));
    sideBySide(count, [&](qsizetype k) {
        const PageInput &page = cleaned[k];
        // Needs pages[k] and cleaned[k] to be the same page, so removeFurniture must keep the
        // number and order of pages.
        const double top = pageTop(pages[k], page);
        const QList<QList<TextSegment>> &pageLeaves = leavesOf[size_t(k)];
        for (qsizetype n = 0; n < pageLeaves.size(); ++n)
            pageDrafts[size_t(k)] += blocks(rows(pageLeaves[n], firstLeaf[size_t(k)] + n), page, body, pitch, top);
    });

    QList<Draft> drafts;
    for (const QList<Draft> &page : pageDrafts)
        for (const Draft &draft : page)
            append(draft, drafts);
    attachCaptions(drafts);
    joinSplitTables(drafts);
    return finish(std::move(drafts), body);
}
