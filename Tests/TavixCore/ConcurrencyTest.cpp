/*
 * Checks that layout analysis gives the same answer from many threads as from one, and that a long
 * document comes back complete and in page order. Both tests feed on generated two-column pages
 * with a running head, a chapter heading and a page number. The first compares full analysis
 * results with a reference computed before the threads start; the second checks the pages and
 * headings one by one.
 */
#include "LayoutFixtures.h"

#include <TavixCore/Furniture.h>
#include <TavixCore/HeadingTests.h>
#include <TavixCore/LayoutAnalyzer.h>
#include <TavixCore/TextTests.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

// A few pages with columns, heads, folios and headings, so that every shared list and pattern is used.
QList<PageInput> document(int count = 4)
{
    QList<PageInput> pages;
    for (int p = 0; p < count; ++p) {
        QList<TextSegment> segments{seg(u"Journal of Things, Vol. %1"_qs.arg(p % 9), 100, 20, 200, 10),
                                    seg(u"Chapter %1: Methods"_qs.arg(p + 1), 100, 80, 300, 16, 16)};
        // The columns span 50 to 280 and 320 to 550, leaving a gutter of 40; the last lines start
        // at 348, far above the folio at 760.
        for (int i = 0; i < 20; ++i) {
            segments.append(seg(u"Left line %1 of a column with enough text in it."_qs.arg(i), 50, 120 + 12 * i, 230, 10));
            segments.append(seg(u"Right line %1 of a column, long enough for prose."_qs.arg(i), 320, 120 + 12 * i, 230, 10));
        }
        segments.append(seg(QString::number(p + 1), 294, 760, 12, 10));
        pages.append(page(p, segments));
    }
    return pages;
}

// The defaulted comparison covers each member, so a field added here joins the check without
// further code.
struct Result {
    Book book;
    QList<PageInput> cleaned;
    QList<QList<TextSegment>> orders;
    QList<bool> tests;
    friend bool operator==(const Result &, const Result &) = default;
};

Result analyse(const QList<PageInput> &pages)
{
    Result r;
    r.book = LayoutAnalyzer::book(pages);
    r.cleaned = Layout::removeFurniture(pages);
    // Orders and text tests are taken from the cleaned pages, so they also depend on the furniture
    // step before them.
    for (const PageInput &p : r.cleaned) {
        r.orders.append(LayoutAnalyzer::order(p.segments));
        for (const TextSegment &s : p.segments) {
            r.tests.append(Layout::isChapterLabel(s.text));
            r.tests.append(Layout::headingNumber(s.text).has_value());
            r.tests.append(Layout::endsSentence(s.text));
            r.tests.append(Layout::isListLabel(s.text));
        }
    }
    return r;
}

} // namespace

TEST(Concurrency, EightThreadsGetTheSameAnswer)
{
    const QList<PageInput> pages = document();
    const Result expected = analyse(pages);
    // Each page starts with 43 segments: journal line, chapter, 40 column lines and folio. Losing
    // two leaves 41.
    ASSERT_EQ(expected.cleaned.size(), 4);
    // The journal line and the folio are gone from every page.
    for (const PageInput &p : expected.cleaned)
        EXPECT_EQ(p.segments.size(), 41);
    EXPECT_EQ(expected.book.headings().size(), 4);

    // All eight slots exist before the threads start, and each thread writes just its own. Don't
    // copy the list while they run: writing through a shared QList detaches it.
    QList<Result> results(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                results[t] = analyse(pages);
        });
    // Joining must come before the results are read, and a thread still joinable when destroyed
    // ends the program.
    for (std::thread &t : threads)
        t.join();
    for (const Result &r : results)
        EXPECT_TRUE(r == expected);
}

TEST(Concurrency, ALongDocumentIsReadPageByPageInOrder)
{
    // Long enough for its pages to be worked on side by side: every page comes back in its place,
    // its journal line and folio gone, and the book holds every page's chapter and lines.
    constexpr int count = 150;
    const QList<PageInput> pages = document(count);
    const QList<PageInput> cleaned = Layout::removeFurniture(pages);
    ASSERT_EQ(cleaned.size(), count);
    for (int p = 0; p < count; ++p) {
        EXPECT_EQ(cleaned[p].index, p);
        ASSERT_EQ(cleaned[p].segments.size(), 41) << p;
        EXPECT_EQ(cleaned[p].segments.first().text, u"Chapter %1: Methods"_qs.arg(p + 1));
    }
    const Book book = LayoutAnalyzer::book(pages);
    QList<qint64> headed;
    for (const Block &b : book.blocks)
        if (b.kind.asHeading())
            headed.append(b.page);
    // The loop below indexes by page, so a wrong count has to stop the test here.
    ASSERT_EQ(headed.size(), count);
    for (int p = 0; p < count; ++p) {
        EXPECT_EQ(headed[p], p);
        EXPECT_EQ(book.headings()[p], u"Chapter %1: Methods"_qs.arg(p + 1));
    }
}
