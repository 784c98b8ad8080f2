#include "TestSupport.h"

#include <TavixPDF/PageTreeRewrite.h>

#include <Pdf/PdfDocument.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <variant>

using namespace PDFBytes;
using PageTree::Item;
using TestPdf::appendedObject;
using TestPdf::parse;

using TestPdf::existing;

namespace {

using AnyFailure = std::variant<std::monostate, PageTree::Failure, PDFBytes::Failure>;

AnyFailure patchFailure(const QByteArray &bytes, const QList<Item> &plan)
{
    try {
        PageTree::patch(bytes, plan);
    } catch (const PageTree::Failure &failure) {
        return failure;
    } catch (const PDFBytes::Failure &failure) {
        return failure;
    }
    return {};
}

AnyFailure verifyFailure(const QByteArray &rewritten, const QByteArray &base, const QList<Item> &plan)
{
    try {
        PageTree::verify(rewritten, base, plan);
    } catch (const PageTree::Failure &failure) {
        return failure;
    } catch (const PDFBytes::Failure &failure) {
        return failure;
    }
    return {};
}

QList<qint64> appendedNumbers(const QByteArray &result, qsizetype baseSize)
{
    QList<qint64> out;
    for (const auto &[number, value] : TestPdf::appended(result, baseSize))
        out.append(number);
    return out;
}

Dict appendedDict(const QByteArray &result, qsizetype baseSize, qint64 number)
{
    const auto value = appendedObject(result, baseSize, number);
    if (!value || !value->dict()) {
        ADD_FAILURE() << "object " << number << " was not appended as a dictionary";
        return {};
    }
    return *value->dict();
}

TEST(PageTreeRewrite, NumberText)
{
    const QList<std::pair<double, QString>> cases = {
        {612, "612"}, {595.276, "595.276"}, {612.5, "612.5"}, {841.89, "841.89"}, {100.0004, "100."}, {1, "1"},
        {14400, "14400"}, {0.25, "0.25"},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(PageTree::number(value), text) << value;
}

TEST(PageTreeRewrite, ReorderingRewritesEveryPageAndTheRoot)
{
    const QByteArray base = TestPdf::pagedFile(3, " /PageLabels 9 0 R", {"<< /Nums [0 << /S /r >>] >>"});
    const QByteArray result = PageTree::patch(base, existing({0, 1, 2}));
    ASSERT_TRUE(result.startsWith(base));
    EXPECT_EQ(appendedNumbers(result, base.size()), (QList<qint64>{3, 4, 5, 2, 1}));
    EXPECT_EQ(appendedDict(result, base.size(), 1).get("PageLabels"), parse("<< /Nums [0 << /S /r /St 1 >>] >>"));
    const Dict page = appendedDict(result, base.size(), 4);
    EXPECT_EQ(page.get("Parent"), Value::reference(2, 0));
    EXPECT_EQ(page.get("MediaBox"), parse("[0 0 200 200]"));
    EXPECT_TRUE(page.get("Resources"));
    EXPECT_NO_THROW(PageTree::verify(result, base, existing({0, 1, 2})));
}

TEST(PageTreeRewrite, DroppedPagesBecomeNull)
{
    const QByteArray base = TestPdf::pagedFile(3);
    const QByteArray result = PageTree::patch(base, existing({2, 0}));
    EXPECT_EQ(appendedNumbers(result, base.size()), (QList<qint64>{5, 3, 4, 2}));
    EXPECT_EQ(appendedObject(result, base.size(), 4), Value::null());
    const Dict root = appendedDict(result, base.size(), 2);
    EXPECT_EQ(root.get("Kids"), parse("[5 0 R 3 0 R]"));
    EXPECT_EQ(root.get("Count"), Value::number("2"));
    EXPECT_EQ(root.get("Type"), Value::name("Pages"));
    EXPECT_EQ(root.get("MediaBox"), parse("[0 0 200 200]")); // the root's own entries stay

    const PdfDocument document = PdfDocument::fromBytes(result);
    EXPECT_FALSE(document.wasRepaired());
    ASSERT_EQ(document.pageCount(), 2);
    EXPECT_EQ(document.page(0).text().string(), QStringLiteral("Page 3"));
    EXPECT_EQ(document.page(1).text().string(), QStringLiteral("Page 1"));
    EXPECT_NO_THROW(PageTree::verify(result, base, existing({2, 0})));
    // The catalog has nothing to change.
    EXPECT_FALSE(appendedObject(result, base.size(), 1));
}

TEST(PageTreeRewrite, NestedTreesComeOutFlat)
{
    const QByteArray base = TestPdf::readFixture("page-tree.pdf");
    const Document document(base);
    const QList<Page> pages = document.pages();
    const QList<Item> plan = existing({2, 1, 0});
    const QByteArray result = PageTree::patch(base, plan);
    const auto root = document.object(1).value.dict()->get("Pages")->ref();
    const Dict tree = appendedDict(result, base.size(), root->number);
    EXPECT_EQ(tree.get("Kids"), Value::list({Value::reference(pages[2].number, 0), Value::reference(pages[1].number, 0),
                                             Value::reference(pages[0].number, 0)}));
    EXPECT_EQ(tree.get("Count"), Value::number("3"));
    EXPECT_FALSE(tree.contains("Parent"));
    for (const Page &page : pages) {
        const Dict dict = appendedDict(result, base.size(), page.number);
        EXPECT_EQ(dict.get("Parent"), Value::reference(root->number, root->generation));
        EXPECT_TRUE(dict.get("Resources"));
    }
    // The first page inherited a quarter turn and its media box; the second turns by its own half turn.
    EXPECT_EQ(appendedDict(result, base.size(), pages[0].number).get("Rotate"), Value::number("90"));
    EXPECT_EQ(appendedDict(result, base.size(), pages[0].number).get("MediaBox"), parse("[0 0 612 792]"));
    EXPECT_EQ(appendedDict(result, base.size(), pages[1].number).get("Rotate"), Value::number("180"));
    EXPECT_EQ(appendedDict(result, base.size(), pages[2].number).get("MediaBox"), parse("[0 0 200 200]"));
    EXPECT_NO_THROW(PageTree::verify(result, base, plan));
}

TEST(PageTreeRewrite, PlanErrors)
{
    const QByteArray three = TestPdf::pagedFile(3);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { QByteArray bytes; QList<Item> plan; AnyFailure failure; };
    const QList<Case> cases = {
        {three, {}, PageTree::Failure::noPagesLeft()},
        {three, existing({0, 0}), PageTree::Failure::pageUsedTwice(0)},
        {three, existing({3}), PageTree::Failure::noSuchPage(3)},
        {three, existing({-1}), PageTree::Failure::noSuchPage(-1)},
        {three, {Item::existing(1), Item::blank(0.5, 10), Item::existing(1)}, PageTree::Failure::badSize()},
        {three, {Item::blank(14400.5, 10)}, PageTree::Failure::badSize()},
        {three, {Item::blank(10, nan)}, PageTree::Failure::badSize()},
        {three, {Item::blank(std::numeric_limits<double>::infinity(), 10)}, PageTree::Failure::badSize()},
        {three, {Item::existing(5), Item::existing(5)}, PageTree::Failure::noSuchPage(5)},
        // The file before the plan.
        {TestPdf::file({"<< /Type /Catalog >>"}), {}, PDFBytes::Failure::missing("Pages")},
        {TestPdf::file({"<< /Pages << /Kids [] >> >>"}), existing({0}), PDFBytes::Failure::missing("Pages")},
        {TestPdf::file({"<< /Pages 2 0 R >>", "[]"}), existing({0}), PDFBytes::Failure::missing("Pages")},
        {TestPdf::file({"(no catalog)"}), existing({0}), PDFBytes::Failure::missing("Pages")},
        {TestPdf::file({"<< /Pages 2 0 R >>"}), existing({0}), PDFBytes::Failure::badObject(2)},
        {three.left(three.size() - 40), existing({0}), PDFBytes::Failure::noStartXref()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(patchFailure(c.bytes, c.plan), c.failure) << c.plan.size();
}

TEST(PageTreeRewrite, RefusedFiles)
{
    const QByteArray once = PageTree::patch(TestPdf::pagedFile(2), existing({1}));
    const QByteArray encrypted = TestPdf::readFixture("../encrypted.pdf");
    const QByteArray streams = TestPdf::readFixture("../object-streams.pdf");
    EXPECT_EQ(patchFailure(once, existing({0})), AnyFailure(PDFBytes::Failure::hasEarlierUpdate()));
    EXPECT_EQ(patchFailure(streams, existing({0})), AnyFailure(PDFBytes::Failure::notClassicXref()));
    EXPECT_EQ(patchFailure(encrypted, existing({0})), AnyFailure(PDFBytes::Failure::encrypted()));
}

TEST(PageTreeRewrite, BlankPages)
{
    const QByteArray base = TestPdf::pagedFile(1);
    const QList<Item> plan = {Item::blank(612, 792), Item::existing(0), Item::blank(595.276, 841.89), Item::blank(14400, 1)};
    const QByteArray result = PageTree::patch(base, plan);
    const qint64 size = Document(base).size();
    EXPECT_EQ(appendedNumbers(result, base.size()), (QList<qint64>{size, 3, size + 1, size + 2, 2}));
    EXPECT_EQ(appendedDict(result, base.size(), size),
              parse("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> >>").dict());
    EXPECT_EQ(appendedDict(result, base.size(), size + 1).get("MediaBox"), parse("[0 0 595.276 841.89]"));
    EXPECT_EQ(appendedDict(result, base.size(), size + 2).get("MediaBox"), parse("[0 0 14400 1]"));
    EXPECT_TRUE(result.contains("/Size " + QByteArray::number(size + 3) + " "));
    EXPECT_NO_THROW(PageTree::verify(result, base, plan));

    // Sides are checked to within 0.01 points.
    const QByteArray near = PageTree::patch(base, {Item::blank(612.004, 792)});
    EXPECT_EQ(verifyFailure(near, base, {Item::blank(612, 792)}), AnyFailure());
    const QByteArray off = PageTree::patch(base, {Item::existing(0), Item::blank(612.02, 792)});
    EXPECT_EQ(verifyFailure(off, base, {Item::existing(0), Item::blank(612, 792)}),
              AnyFailure(PageTree::Failure::pageChanged(1)));
}

TEST(PageTreeRewrite, LabelsFollowTheEdit)
{
    // Labels i, ii, iii, 1, 2, 3, 4; the page labelled 1 is deleted.
    const QByteArray base = TestPdf::pagedFile(7, " /PageLabels << /Nums [0 << /S /r >> 3 << /S /D >>] >>");
    const QList<Item> plan = existing({0, 1, 2, 4, 5, 6});
    const QByteArray result = PageTree::patch(base, plan);
    EXPECT_EQ(appendedDict(result, base.size(), 1).get("PageLabels"),
              parse("<< /Nums [0 << /S /r /St 1 >> 3 << /S /D /St 2 >>] >>"));
    EXPECT_EQ(PdfDocument::fromBytes(result).pageLabels(), (QStringList{"i", "ii", "iii", "2", "3", "4"}));
    EXPECT_NO_THROW(PageTree::verify(result, base, plan));

    // Plain labels stay plain, also for a new page.
    const QByteArray plain = TestPdf::pagedFile(2, " /PageLabels << /Nums [0 << /S /D /St 1 >>] >>");
    const QByteArray plainResult = PageTree::patch(plain, {Item::existing(1), Item::blank(10, 10)});
    EXPECT_EQ(appendedDict(plainResult, plain.size(), 1).get("PageLabels"), parse("<< /Nums [0 << /S /D >>] >>"));
}

TEST(PageTreeRewrite, OutlineFollowsTheEdit)
{
    const qint64 root = TestPdf::firstExtra(2);
    const QByteArray base = TestPdf::pagedFile(
        2, " /Outlines " + QByteArray::number(root) + " 0 R /PageMode /UseOutlines",
        TestPdf::outline(root, {{"A", 1}}));
    const QByteArray result = PageTree::patch(base, existing({0}));
    const Dict catalog = appendedDict(result, base.size(), 1);
    EXPECT_FALSE(catalog.contains("Outlines"));
    EXPECT_FALSE(catalog.contains("PageMode"));
    EXPECT_NO_THROW(PageTree::verify(result, base, existing({0})));

    const QByteArray other = TestPdf::pagedFile(
        2, " /Outlines " + QByteArray::number(root) + " 0 R /PageMode /UseThumbs",
        TestPdf::outline(root, {{"A", 1}}));
    EXPECT_EQ(appendedDict(PageTree::patch(other, existing({0})), other.size(), 1).get("PageMode"),
              Value::name("UseThumbs"));
}

TEST(PageTreeRewrite, VerifyFindsWhatDiffers)
{
    const QByteArray base = TestPdf::pagedFile(3);
    const QByteArray result = PageTree::patch(base, existing({2, 0}));
    struct Case { QList<Item> plan; AnyFailure failure; };
    const QList<Case> cases = {
        {existing({2, 0}), {}},
        {existing({0, 2}), PageTree::Failure::pageChanged(0)},
        {existing({2, 1}), PageTree::Failure::pageChanged(1)},
        {existing({2, 7}), PageTree::Failure::pageChanged(1)},
        {existing({2}), PageTree::Failure::wrongPageCount()},
        {{Item::existing(2), Item::blank(200, 200)}, PageTree::Failure::pageChanged(1)}, // page 1 has text
    };
    for (const Case &c : cases)
        EXPECT_EQ(verifyFailure(result, base, c.plan), c.failure);
    EXPECT_EQ(verifyFailure("not a pdf", base, existing({0})), AnyFailure(PDFBytes::Failure::missing("Pages")));
    EXPECT_EQ(verifyFailure(result, "", existing({2, 0})), AnyFailure(PDFBytes::Failure::missing("Pages")));
}

TEST(PageTreeRewrite, VerifyRefusesLabelsThatStopBeingPlain)
{
    // The first pages agree; only the labels tell the files apart.
    const QByteArray base = TestPdf::pagedFile(2);
    const QByteArray labelled = TestPdf::pagedFile(2, " /PageLabels << /Nums [0 << /S /r >>] >>");
    EXPECT_EQ(verifyFailure(labelled, base, existing({0, 1})), AnyFailure(PageTree::Failure::pageChanged(0)));
    EXPECT_EQ(verifyFailure(base, labelled, existing({0, 1})), AnyFailure(PageTree::Failure::pageChanged(0)));
    EXPECT_EQ(verifyFailure(base, base, existing({0, 1})), AnyFailure());
}

} // namespace
