/*
 * Checks what the sidebar shows: its kinds, the page thumbnails and the outline tree. Thumbnail
 * tests build small PDFs in memory with pagesWith to reach odd boxes and rotations, and compare
 * sizes and pixels with worked values. Outline tests read fixture files and hold three functions
 * to the same paths of zero-based indexes: tree copies the outline up to a budget and a depth,
 * entry follows a path into the file itself, and current picks the path that belongs to a page.
 */
#include "ThemedTestSupport.h"

#include <Pdf/PdfLinks.h>
#include <TavixPDF/PDFBytesFile.h>
#include <TavixViewer/PageSidebar.h>

#include <ostream>

#include <gtest/gtest.h>

// googletest finds this by argument type and uses it when a comparison fails. Children are given
// as a count only, which keeps a message about a deep tree short.
void PrintTo(const OutlineNode &node, std::ostream *out)
{
    *out << "{[";
    for (qsizetype i = 0; i < node.path.size(); ++i)
        *out << (i ? "," : "") << node.path[i];
    *out << "] \"" << node.label.toStdString() << "\" page " << (node.page ? std::to_string(*node.page) : "none");
    if (node.children)
        *out << ", " << node.children->size() << " children";
    *out << "}";
}

TEST(SidebarKind, CasesAndRawValues)
{
    const SidebarKind pages = SidebarKind::pages, outline = SidebarKind::outline;
    EXPECT_EQ(SidebarKind::allCases(), (QList<SidebarKind>{pages, outline}));
    EXPECT_EQ(pages.rawValue(), u"pages");
    EXPECT_EQ(pages.id(), u"pages");
    EXPECT_EQ(pages.name(), u"Thumbnails");
    EXPECT_EQ(pages.shortName(), u"Pages");
    EXPECT_EQ(outline.rawValue(), u"outline");
    EXPECT_EQ(outline.name(), u"Table of Contents");
    EXPECT_EQ(outline.shortName(), u"Contents");
    EXPECT_STREQ(SidebarKind::key, "viewer.sidebar");
    EXPECT_EQ(SidebarKind::fromRawValue(QStringLiteral("outline")), outline);
    EXPECT_EQ(SidebarKind::fromRawValue(QStringLiteral("Pages")), std::nullopt);
    EXPECT_EQ(SidebarKind::fromRawValue(QString()), std::nullopt);
}

namespace {

// One page per entry, each with its own boxes and rotation, drawing a black square at 0 0 10 10.
PdfDocument pagesWith(const QList<QByteArray> &entries)
{
    // Objects are numbered by their place in the list, from 1: the catalog, the page tree, then
    // the pages from 3. The content stream that the pages share comes last as 3 + n, so six
    // entries give pages 3 to 8 and content 9. An object added in the middle would shift these
    // references.
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>"};
    QByteArray kids;
    const int n = int(entries.size());
    for (int i = 0; i < n; ++i)
        kids += QByteArray::number(3 + i) + " 0 R ";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(n) + " >>";
    const QByteArray content = "0 0 10 10 re f";
    for (const QByteArray &e : entries)
        objects << "<< /Type /Page /Parent 2 0 R " + e + " /Contents " + QByteArray::number(3 + n) + " 0 R >>";
    objects << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
    return PdfDocument::fromBytes(PDFBytes::file(objects));
}

} // namespace

TEST(PageThumbnail, SizesAndPixelsFollowTheShownCropBox)
{
    struct Case {
        const char *what;
        PdfPage page;
        QSizeF size;
        QSize pixels; // at width 100 and scale 2; empty: no image
    };
    const PdfDocument made = pagesWith({
        "/MediaBox [0 0 612 792] /Rotate 180",
        "/MediaBox [0 0 612 792] /Rotate 270",
        "/MediaBox [0 0 612 792] /CropBox [100 0 100 792]",
        "/MediaBox [0 0 0 792]",
        "/MediaBox [0 0 0.01 14400]",
        "/MediaBox [0 0 612 1]",
    });
    const Case cases[] = {
        {"Letter", openFixture("one-column.pdf").page(0), {612, 792}, {200, 259}},
        {"rotated 90, cropped", openFixture("rotated.pdf").page(0), {756, 540}, {200, 143}},
        {"rotated 180", made.page(0), {612, 792}, {200, 259}},
        {"rotated 270", made.page(1), {792, 612}, {200, 155}},
        {"zero-width crop box", made.page(2), {0, 792}, {}},
        {"zero-width media box", made.page(3), {0, 792}, {}},
        {"hostile box", made.page(4), {0.01, 14400}, {}},
        {"one point high", made.page(5), {612, 1}, {200, 1}},
    };
    const ThemedPages pages;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QSizeF size = PageThumbnail::size(c.page);
        EXPECT_NEAR(size.width(), c.size.width(), 1e-3);
        EXPECT_NEAR(size.height(), c.size.height(), 1e-3);
        const std::optional<QImage> image = PageThumbnail::image(pages, c.page, 100, 2);
        // A missing image becomes an invalid QSize, which equals the empty braces in the table.
        EXPECT_EQ(image ? image->size() : QSize(), c.pixels);
    }
    // Sized without loading the page, from its boxes and dictionary: the same, odd boxes included.
    for (int i = 0; i < made.pageCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(PageThumbnail::size(made.pageGeometry(i), made.pageDictionary(i)), PageThumbnail::size(made.page(i)));
    }
    // The hostile box asks for 200 × 288,000,000 pixels; below the budget the same shape is drawn.
    EXPECT_FALSE(PageThumbnail::image(pages, made.page(4), 100, 2));
    // A width of 0.01 pixels is raised to 1, and the height is 0.01 × 14400 / 0.01 = 14400, so the
    // budget limits the pixels asked for and not the shape.
    const std::optional<QImage> narrow = PageThumbnail::image(pages, made.page(4), 0.01, 1);
    ASSERT_TRUE(narrow);
    EXPECT_EQ(narrow->size(), QSize(1, 14400));
    // Thinner than half a pixel either way: one white pixel.
    const std::optional<QImage> speck = PageThumbnail::image(pages, made.page(0), 0.2, 1);
    ASSERT_TRUE(speck);
    EXPECT_EQ(speck->size(), QSize(1, 1));
    EXPECT_EQ(speck->pixelColor(0, 0), QColor(Qt::white));
}

TEST(PageThumbnail, DrawsInTheCurrentTheme)
{
    const PdfPage page = openFixture("one-column.pdf").page(0);
    const ThemedPages pages;
    for (PageTheme theme : {PageTheme::normal, PageTheme::sepia, PageTheme::dark}) {
        SCOPED_TRACE(theme.rawValue().toStdString());
        // Nothing passes the theme to image: it comes from the DrawingChoice in scope, which
        // therefore has to exist before the drawing and last through it.
        DrawingChoice choice(theme);
        const std::optional<QImage> image = PageThumbnail::image(pages, page, 100, 2);
        ASSERT_TRUE(image);
        const PageTheme::Tone paper = theme.paperTone();
        // At 200 / 612 pixels per point, pixel 4 lies some 12 points from the corner, inside the
        // blank margin, so it shows the paper alone.
        const QColor margin = image->pixelColor(4, 4);
        EXPECT_NEAR(margin.redF(), paper.r, 1.0 / 255);
        EXPECT_NEAR(margin.greenF(), paper.g, 1.0 / 255);
        EXPECT_NEAR(margin.blueF(), paper.b, 1.0 / 255);
        // The text is there, in ink far from the paper.
        int ink = 0;
        // The difference is taken without sign, so dark ink on light paper and light ink on dark
        // paper both count.
        for (int y = 0; y < image->height(); ++y)
            for (int x = 0; x < image->width(); ++x)
                ink += std::abs(image->pixelColor(x, y).lightness() - margin.lightness()) > 100 ? 1 : 0;
        EXPECT_GT(ink, 20);
    }
}

namespace {

// Without the last argument children is nullopt, not an empty list, and that is how the tree marks
// an entry with nothing below it.
OutlineNode node(QList<int> path, const char *label, std::optional<int> page, std::optional<QList<OutlineNode>> children = {})
{
    return {path, QString::fromUtf8(label), page, children};
}

QList<int> zeros(int n) { return QList<int>(n, 0); }

} // namespace

TEST(OutlineNode, TreeOfTheLabelledFixture)
{
    const PdfDocument document = openFixture("labels-outline.pdf");
    const QList<OutlineNode> whole{
        node({0}, "Front Matter", 0, QList{node({0, 0}, "Preface", 1), node({0, 1}, "Contents", 2)}),
        node({1}, "Chapters", 3,
             QList{node({1, 0}, "Chapter One", 3), node({1, 1}, "Chapter Two", 4), node({1, 2}, "Chapter Three", 5)}),
        node({2}, "Appendix", 6),
    };
    EXPECT_EQ(OutlineNode::tree(document, 20000), whole);
    EXPECT_EQ(OutlineNode::count(whole), 8);
    // The budget runs depth first: children before the next sibling.
    EXPECT_EQ(OutlineNode::tree(document, 1), QList{node({0}, "Front Matter", 0)});
    EXPECT_EQ(OutlineNode::tree(document, 2), QList{node({0}, "Front Matter", 0, QList{node({0, 0}, "Preface", 1)})});
    // The four are Front Matter, Preface, Contents and Chapters. Nothing is left for the entries
    // below Chapters, so it appears as a leaf.
    const QList<OutlineNode> four = OutlineNode::tree(document, 4);
    EXPECT_EQ(four, (QList{whole[0], node({1}, "Chapters", 3)}));
    EXPECT_EQ(OutlineNode::tree(document, 0), QList<OutlineNode>());

    // Chapters and Chapter One both start on page 3, and the child wins because it comes later
    // depth first. Page -1 lies before all entries, and page 100 stays with the last.
    struct Current {
        int page;
        std::optional<QList<int>> path;
    };
    const Current current[] = {
        {-1, std::nullopt}, {0, QList{0}}, {1, QList{0, 0}}, {2, QList{0, 1}}, {3, QList{1, 0}},
        {4, QList{1, 1}},   {5, QList{1, 2}}, {6, QList{2}},  {100, QList{2}},
    };
    for (const Current &c : current)
        EXPECT_EQ(OutlineNode::current(whole, c.page), c.path) << "page " << c.page;
}

TEST(OutlineNode, EntriesAreTheOutlineItemsWithTheirDestinations)
{
    const PdfDocument document = openFixture("labels-outline.pdf");
    // The empty path names the outline root, not an entry.
    const std::optional<PdfObject> root = OutlineNode::entry({}, document);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->value("Type").name(), "Outlines");
    struct Case {
        QList<int> path;
        const char *title; // nullptr: none
        std::optional<int> page;
    };
    // The paths without a title step past the last sibling, below an entry with no children, or to
    // a negative index; they must give nothing instead of the nearest entry.
    const Case cases[] = {
        {{1, 2}, "Chapter Three", 5}, {{0, 1}, "Contents", 2}, {{2}, "Appendix", 6}, // named destination
        {{1, 3}, nullptr}, {{3}, nullptr}, {{0, 0, 0}, nullptr}, {{-1}, nullptr}, {{2, 0}, nullptr},
    };
    for (const Case &c : cases) {
        const std::optional<PdfObject> entry = OutlineNode::entry(c.path, document);
        ASSERT_EQ(entry.has_value(), c.title != nullptr) << c.path.size();
        if (!entry)
            continue;
        EXPECT_EQ(entry->value("Title").text(), QString::fromUtf8(c.title));
        const std::optional<PdfDestination> dest = PdfLinks::destinationOf(*entry);
        EXPECT_EQ(dest ? std::optional(dest->page) : std::nullopt, c.page);
    }

    const PdfDocument plain = openFixture("one-column.pdf");
    EXPECT_EQ(OutlineNode::tree(plain, 20000), QList<OutlineNode>());
    EXPECT_FALSE(OutlineNode::entry({}, plain));
    EXPECT_FALSE(OutlineNode::entry({0}, plain));
}

TEST(OutlineNode, EdgesLabelsDestinationsAndDepth)
{
    const PdfDocument document = openFixture("outline-edges.pdf");
    const QList<OutlineNode> tree = OutlineNode::tree(document, 20000);
    ASSERT_EQ(tree.size(), 6);
    EXPECT_EQ(tree[0], node({0}, "Untitled", 1)) << "blanks only";
    EXPECT_EQ(tree[1], node({1}, "Untitled", 2)) << "no title, a GoTo action";
    EXPECT_EQ(tree[2], node({2}, "Outside", std::nullopt)) << "page 100 of 3";
    EXPECT_EQ(tree[3], node({3}, "Stray page", std::nullopt)) << "a page outside the page tree";
    EXPECT_EQ(tree[4], node({4}, "Action without Dest", std::nullopt));

    // 30 levels in the file, 24 in the tree.
    const OutlineNode *deepest = &tree[5];
    int levels = 1;
    while (deepest->children) {
        ASSERT_EQ(deepest->children->size(), 1);
        deepest = &deepest->children->first();
        ++levels;
    }
    EXPECT_EQ(levels, 24);
    EXPECT_EQ(deepest->label, u"Deep 24");
    // 24 levels need 24 indexes: 5 for the sixth top-level entry and a zero for each of the 23
    // steps down. With the five entries before it the count is 24 + 5 = 29.
    QList<int> deepPath{5};
    deepPath << zeros(23);
    EXPECT_EQ(deepest->path, deepPath);
    EXPECT_EQ(OutlineNode::count(tree), 29);

    // Nothing starts on the first page; the deep entries on the second come after the action's.
    EXPECT_EQ(OutlineNode::current(tree, 0), std::nullopt);
    EXPECT_EQ(OutlineNode::current(tree, 1), deepPath);
    // Page 2 has an entry of its own at path 1, but the deep ones on page 1 come later in the
    // outline, and the place in the outline decides, not the nearest page.
    EXPECT_EQ(OutlineNode::current(tree, 2), deepPath);

    // Entries go by the file, below the cut too.
    EXPECT_EQ(OutlineNode::entry(QList<int>{5} + zeros(29), document)->value("Title").text(), u"Deep 30");
    EXPECT_FALSE(OutlineNode::entry(QList<int>{5} + zeros(30), document));
    EXPECT_FALSE(PdfLinks::destinationOf(*OutlineNode::entry({2}, document)));
    EXPECT_FALSE(PdfLinks::destinationOf(*OutlineNode::entry({4}, document)));
    EXPECT_EQ(PdfLinks::destinationOf(*OutlineNode::entry({1}, document))->page, 2);
}

TEST(OutlineNode, TheBudgetKeepsTheFirstEntriesDepthFirst)
{
    const PdfDocument document = openFixture("outline-budget.pdf");
    const QList<OutlineNode> tree = OutlineNode::tree(document, 20000);
    EXPECT_EQ(OutlineNode::count(tree), 20000);
    // The two children of the first entry use two of the 20,000, which leaves 19,998 top-level
    // entries and 19997 as the last index. The larger budget below finds 20,050, so 50 were cut
    // here.
    ASSERT_EQ(tree.size(), 19998);
    EXPECT_EQ(tree.first().children, (QList{node({0, 0}, "Child 0", std::nullopt), node({0, 1}, "Child 1", std::nullopt)}));
    EXPECT_EQ(tree.last(), node({19997}, "Untitled", std::nullopt));
    EXPECT_EQ(OutlineNode::count(OutlineNode::tree(document, 100000)), 20050);
}

TEST(OutlineNode, CurrentIsTheLastEntryStartingOnOrBeforeThePage)
{
    // Entries on pages 0, 4 and 4, the last a child of the second; one without a page.
    const QList<OutlineNode> nodes{
        node({0}, "A", 0),
        node({1}, "B", 4, QList{node({1, 0}, "B.1", 4)}),
        node({2}, "C", std::nullopt),
        node({3}, "D", 9),
    };
    // On page 5 both B and B.1 qualify, and the child wins as the later of the two. C has no page
    // and is passed over without ending the search, so page 9 still reaches D.
    EXPECT_EQ(OutlineNode::current(nodes, 5), (QList<int>{1, 0}));
    EXPECT_EQ(OutlineNode::current(nodes, 3), (QList<int>{0}));
    EXPECT_EQ(OutlineNode::current(nodes, 9), (QList<int>{3}));
    EXPECT_EQ(OutlineNode::current(nodes, -1), std::nullopt);
    EXPECT_EQ(OutlineNode::current({}, 5), std::nullopt);
    EXPECT_EQ(OutlineNode::count({}), 0);
}
