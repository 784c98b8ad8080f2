#include "TestSupport.h"

#include <TavixPDF/PageTreeOutline.h>

#include <Pdf/PdfDocument.h>

#include <gtest/gtest.h>

using namespace PDFBytes;
using PageTree::Entry;
using PageTree::Item;
using TestPdf::Mark;

using TestPdf::existing;

namespace {

QByteArray outlined(int pages, const QList<Mark> &marks, const QByteArray &catalogExtra = {})
{
    const qint64 root = TestPdf::firstExtra(pages);
    return TestPdf::pagedFile(pages, " /Outlines " + QByteArray::number(root) + " 0 R" + catalogExtra,
                              TestPdf::outline(root, marks));
}

// The item numbered `k` depth first (from 0) of an outline made by `outlined`.
qint64 item(int pages, int k)
{
    return TestPdf::firstExtra(pages) + 1 + k;
}

std::optional<PageTree::PrunedOutline> prune(const QByteArray &bytes, const QList<Item> &plan)
{
    const Document document(bytes);
    const auto catalog = document.object(1).value.dict();
    return PageTree::prunedOutline(document, *catalog, bytes, plan);
}

QList<qint64> numbers(const PageTree::PrunedOutline &pruned)
{
    QList<qint64> out;
    for (const Written &w : pruned.written)
        out.append(w.number);
    return out;
}

Dict written(const PageTree::PrunedOutline &pruned, qint64 number)
{
    for (const Written &w : pruned.written)
        if (w.number == number)
            return *TestPdf::parse(w.body).dict();
    ADD_FAILURE() << "object " << number << " was not written";
    return {};
}

std::optional<Value> ref(qint64 number)
{
    return Value::reference(number, 0);
}

TEST(PageTreeOutline, RemovableItems)
{
    struct Case { QList<Entry> entries; QList<bool> flags; };
    const QSet<qint64> kept = {0, 2};
    const QList<Case> cases = {
        {{{0, "kept", 0}, {0, "dropped", 1}, {0, "none", {}}}, {false, true, false}},
        // A dropped item goes with its subtree only when all of it goes.
        {{{0, "a", 1}, {1, "b", 1}, {2, "c", 3}, {0, "d", 1}}, {true, true, true, true}},
        {{{0, "a", 1}, {1, "b", 1}, {2, "c", 2}, {1, "d", 1}}, {false, false, false, true}},
        {{{0, "a", 1}, {1, "b", {}}, {2, "c", 1}}, {false, false, true}},
        {{{0, "a", {}}, {1, "b", 1}}, {false, true}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PageTree::removable(c.entries, kept), c.flags);
}

TEST(PageTreeOutline, ListingThroughTheEngine)
{
    const PdfDocument document = PdfDocument::fromBytes(TestPdf::readFixture("../labels-outline.pdf"));
    const QList<Entry> expected = {
        {0, "Front Matter", 0}, {1, "Preface", 1},       {1, "Contents", 2},      {0, "Chapters", 3},
        {1, "Chapter One", 3},  {1, "Chapter Two", 4},  {1, "Chapter Three", 5}, {0, "Appendix", 6},
    };
    EXPECT_EQ(PageTree::entries(document), expected);
    EXPECT_EQ(PageTree::entries(PdfDocument::fromBytes(TestPdf::pagedFile(1))), QList<Entry>());
}

TEST(PageTreeOutline, NothingToPrune)
{
    const QList<Mark> marks = {{"A", 0}, {"B", 1}, {"C", 2}};
    EXPECT_FALSE(prune(TestPdf::pagedFile(3), existing({0})));
    EXPECT_FALSE(prune(outlined(3, marks), existing({2, 1, 0}))); // pages only moved
    EXPECT_FALSE(prune(outlined(3, {{"A", -1}, {"B", 0}}), existing({0})));
    // An outline dictionary written directly into the catalog is left alone.
    const QByteArray direct = TestPdf::pagedFile(3, " /Outlines << /First 10 0 R /Last 10 0 R /Count 1 >>",
                                                 {"<< >>", "<< /Title (A) /Parent 9 0 R /Dest [3 0 R /Fit] >>"});
    EXPECT_FALSE(prune(direct, existing({1})));
}

TEST(PageTreeOutline, DroppingATopLevelLeafRelinksItsNeighbours)
{
    const QList<Mark> marks = {{"A", 0}, {"B", 1}, {"C", 2}, {"D", 3}, {"E", 3}};
    const auto pruned = prune(outlined(4, marks), existing({0, 1, 3}));
    ASSERT_TRUE(pruned);
    EXPECT_TRUE(pruned->any);
    const qint64 root = TestPdf::firstExtra(4);
    EXPECT_EQ(numbers(*pruned), (QList<qint64>{item(4, 1), item(4, 3), root}));
    EXPECT_EQ(written(*pruned, item(4, 1)).get("Next"), ref(item(4, 3)));
    EXPECT_EQ(written(*pruned, item(4, 3)).get("Prev"), ref(item(4, 1)));
    EXPECT_EQ(written(*pruned, item(4, 3)).get("Dest"), TestPdf::parse("[6 0 R /Fit]"));
    EXPECT_EQ(written(*pruned, root).get("Count"), Value::number("4"));
    EXPECT_EQ(written(*pruned, root).get("First"), ref(item(4, 0)));
    EXPECT_EQ(written(*pruned, root).get("Last"), ref(item(4, 4)));
}

TEST(PageTreeOutline, DroppingTheFirstItemMovesTheRootsFirst)
{
    const auto pruned = prune(outlined(3, {{"A", 0}, {"B", 1}, {"C", 2}}), existing({1, 2}));
    ASSERT_TRUE(pruned);
    const qint64 root = TestPdf::firstExtra(3);
    EXPECT_EQ(numbers(*pruned), (QList<qint64>{item(3, 1), root}));
    EXPECT_FALSE(written(*pruned, item(3, 1)).contains("Prev"));
    EXPECT_EQ(written(*pruned, root).get("First"), ref(item(3, 1)));
    EXPECT_EQ(written(*pruned, root).get("Count"), Value::number("2"));
}

TEST(PageTreeOutline, ItemsThatMustStayLoseTheirDestination)
{
    // A (page 0, by action) > A1 (page 1); B (no destination) > B1 (page 2), B2 (page 3).
    const QList<Mark> marks = {{"A", 0, 1, {{"A1", 1}}, true}, {"B", -1, 2, {{"B1", 2}, {"B2", 3}}}};
    const auto pruned = prune(outlined(4, marks), existing({1}));
    ASSERT_TRUE(pruned);
    const Dict a = written(*pruned, item(4, 0));
    EXPECT_FALSE(a.contains("A"));
    EXPECT_FALSE(a.contains("Dest"));
    EXPECT_EQ(a.get("First"), ref(item(4, 1)));
    EXPECT_EQ(a.get("Title"), Value::string("(A)"));
    const Dict b = written(*pruned, item(4, 2));
    for (const char *key : {"First", "Last", "Count", "Next"})
        EXPECT_FALSE(b.contains(key)) << key;
    EXPECT_EQ(b.get("Prev"), ref(item(4, 0)));
    EXPECT_FALSE(numbers(*pruned).contains(item(4, 1))); // A1's links were already right
    EXPECT_EQ(written(*pruned, TestPdf::firstExtra(4)).get("Count"), Value::number("3"));
}

TEST(PageTreeOutline, CountsOfOpenAndClosedItems)
{
    const QList<Mark> marks = {{"Closed", -1, -3, {{"a", 0}, {"b", 1}, {"c", 2}}},
                               {"Open", -1, 3, {{"d", 3}, {"e", 4}, {"f", 5}}}};
    const auto pruned = prune(outlined(6, marks), existing({0, 1, 3, 4}));
    ASSERT_TRUE(pruned);
    EXPECT_EQ(written(*pruned, item(6, 0)).get("Count"), Value::number("-2"));
    EXPECT_EQ(written(*pruned, item(6, 0)).get("Last"), ref(item(6, 2)));
    EXPECT_EQ(written(*pruned, item(6, 4)).get("Count"), Value::number("2"));
    EXPECT_EQ(written(*pruned, TestPdf::firstExtra(6)).get("Count"), Value::number("4")); // 1 + (1 + 2)
}

TEST(PageTreeOutline, NoItemLeft)
{
    const auto pruned = prune(outlined(3, {{"A", 1, 1, {{"A1", 2}}}, {"B", 2}}), existing({0}));
    ASSERT_TRUE(pruned);
    EXPECT_FALSE(pruned->any);
    EXPECT_TRUE(pruned->written.isEmpty());
}

TEST(PageTreeOutline, DoubtfulOutlinesAreLeftAlone)
{
    // B's /Next leads back to A.
    QList<QByteArray> loop = TestPdf::outline(TestPdf::firstExtra(2), {{"A", 0}, {"B", 1}});
    loop[2].replace(" >>", " /Next " + QByteArray::number(item(2, 0)) + " 0 R >>");
    const QByteArray looped = TestPdf::pagedFile(2, " /Outlines 7 0 R", loop);
    EXPECT_FALSE(prune(looped, existing({1})));

    // 65 levels of which the engine lists 64; the deepest two lead to a dropped page.
    const auto chain = [](int levels) {
        Mark mark{QByteArray::number(levels), 1};
        for (int level = levels - 1; level >= 1; --level)
            mark = Mark{QByteArray::number(level), level >= levels - 1 && levels > 64 ? 1 : 0, 1, {mark}};
        return mark;
    };
    EXPECT_FALSE(prune(outlined(2, {chain(65)}), existing({0})));
    // 64 levels are pruned.
    const auto pruned = prune(outlined(2, {chain(64)}), existing({0}));
    ASSERT_TRUE(pruned);
    EXPECT_FALSE(written(*pruned, item(2, 62)).contains("First"));

    // A /Next that is not a reference.
    QList<QByteArray> direct = TestPdf::outline(TestPdf::firstExtra(2), {{"A", 0}, {"B", 1}});
    direct[2].replace(" >>", " /Next << /Title (C) >> >>");
    EXPECT_FALSE(prune(TestPdf::pagedFile(2, " /Outlines 7 0 R", direct), existing({0})));
}

TEST(PageTreeOutline, VerifyAcceptsThePrunedAndTheUntouchedOutline)
{
    const PdfDocument base = PdfDocument::fromBytes(outlined(3, {{"A", 0}, {"B", 1, 1, {{"B1", 2}}}, {"C", 2}}));
    const QList<Item> plan = {Item::existing(0), Item::existing(2)}; // page 1 dropped, page 2 now 1
    struct Case { QList<Mark> marks; bool accepted; };
    const QList<Case> cases = {
        {{{"A", 0}, {"B", -1, 1, {{"B1", 1}}}, {"C", 1}}, true}, // B stays for its child, without a page
        {{{"A", 0}, {"X", -1, 1, {{"B1", 1}}}, {"C", 1}}, false}, // title
        {{{"A", 0}, {"B", -1}, {"B1", 1}, {"C", 1}}, false},      // depth
        {{{"A", 0}, {"B", -1, 1, {{"B1", 0}}}, {"C", 1}}, false}, // page
        {{{"A", 0}, {"B", 1, 1, {{"B1", 1}}}, {"C", 1}}, false},  // a destination that should be gone
        {{{"A", 0}, {"B", -1, 1, {{"B1", 1}}}}, false},           // an item lost
    };
    for (const Case &c : cases) {
        const PdfDocument rewritten = PdfDocument::fromBytes(outlined(2, c.marks));
        if (c.accepted) {
            EXPECT_NO_THROW(PageTree::verifyOutline(rewritten, base, plan));
        } else {
            try {
                PageTree::verifyOutline(rewritten, base, plan);
                ADD_FAILURE() << "accepted " << c.marks[1].title.toStdString();
            } catch (const PageTree::Failure &failure) {
                EXPECT_EQ(failure, PageTree::Failure::outlineChanged());
            }
        }
    }

    // Dropping a leaf: pruned, or left as it was with no page.
    const PdfDocument leaf = PdfDocument::fromBytes(outlined(3, {{"A", 0}, {"B", 1}, {"C", 2}}));
    EXPECT_NO_THROW(PageTree::verifyOutline(PdfDocument::fromBytes(outlined(2, {{"A", 0}, {"C", 1}})), leaf, plan));
    EXPECT_NO_THROW(
        PageTree::verifyOutline(PdfDocument::fromBytes(outlined(2, {{"A", 0}, {"B", -1}, {"C", 1}})), leaf, plan));
}

} // namespace
