/*
 * Checks how the page tree is flattened into a list of pages. The walk starts at the trailer's
 * /Root, goes to the catalog's /Pages and then down through /Kids, depth first and in the order
 * listed. Each Page keeps its own dictionary next to a second one that combines the attributes
 * passed down with its own. The bodies given to file() are numbered from 1, so their place in the
 * list fixes the references between them.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace PDFBytes;
using TestPdf::file;
using TestPdf::parse;

namespace {

// Opening and walking share one try, so a file that fails to open is reported the same way. out is
// filled only on success.
std::optional<Failure> pagesFailure(const QByteArray &bytes, QList<Page> *out = nullptr)
{
    try {
        const QList<Page> pages = Document(bytes).pages();
        if (out)
            *out = pages;
    } catch (const Failure &f) {
        return f;
    }
    return std::nullopt;
}

QList<qint64> numbers(const QList<Page> &pages)
{
    QList<qint64> out;
    for (const Page &page : pages)
        out.append(page.number);
    return out;
}

TEST(PDFBytesPages, TreeOrderAndInheritance)
{
    // 2 is the root node; 3 an inner node without /Type; leaves 4, 5, 6 and 7.
    const QByteArray bytes = file({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 6 0 R] /MediaBox [0 0 612 792] /Resources << /Font << >> >> /Count 4 >>",
        "<< /Kids 8 0 R /Rotate 90 /Parent 2 0 R >>",
        "<< /Type /Page /Rotate 180 /Parent 3 0 R >>",
        "<< /Type /Page /Parent 3 0 R /CropBox [1 1 2 2] >>",
        "<< /Type /Page /Rotate 270 /MediaBox [0 0 10 10] /Parent 2 0 R >>",
        "<< /Type /Pages /Parent 2 0 R >>",
        "[4 0 R 5 0 R]",
    });
    QList<Page> pages;
    ASSERT_EQ(pagesFailure(bytes, &pages), std::nullopt);
    // Object 7 names 2 as its parent but no /Kids lists it, so it is not reached. The root's
    // /Count of 4 does not matter either: three pages come back. The /Kids of object 3 is itself a
    // reference, to the array in object 8.
    EXPECT_EQ(numbers(pages), (QList<qint64>{4, 5, 6}));

    // The page's own dictionary stays as written, with nothing inherited mixed in.
    EXPECT_EQ(pages[0].dict, *parse("<< /Type /Page /Rotate 180 /Parent 3 0 R >>").dict());
    // The nearest value wins: object 3 passes down 90, but page 4 has 180 of its own. Page 5 has
    // none and gets the 90, and page 6 is not below object 3 at all.
    EXPECT_EQ(pages[0].inherited,
              *parse("<< /Resources << /Font << >> >> /MediaBox [0 0 612 792] /Rotate 180 >>").dict());
    EXPECT_EQ(pages[1].inherited,
              *parse("<< /Resources << /Font << >> >> /MediaBox [0 0 612 792] /Rotate 90 /CropBox [1 1 2 2] >>")
                   .dict());
    EXPECT_EQ(pages[2].inherited,
              *parse("<< /Resources << /Font << >> >> /MediaBox [0 0 10 10] /Rotate 270 >>").dict());
    EXPECT_EQ(pages[2].generation, 0);
}

TEST(PDFBytesPages, PageUnderPagesGetsInheritedInAttributeOrder)
{
    const QByteArray bytes = file({
        "<< /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /MediaBox [0 0 1 1] /Resources << >> >>",
        "<< /Type /Page /Rotate 90 >>",
    });
    QList<Page> pages;
    ASSERT_EQ(pagesFailure(bytes, &pages), std::nullopt);
    ASSERT_EQ(pages.size(), 1);
    // The node lists /MediaBox before /Resources, yet /Resources comes first here, so the order
    // does not follow the file.
    EXPECT_EQ(pages[0].inherited.keys(), (QStringList{"Resources", "MediaBox", "Rotate"}));
}

TEST(PDFBytesPages, Refusals)
{
    struct Case { const char *what; QList<QByteArray> bodies; Failure failure; };
    // A node met a second time is refused under its own number, whether it is an ancestor or a
    // page listed twice; this is what ends a loop. A direct dictionary among the kids has no
    // number, so the node that lists it is blamed. /Pages in the catalog has to be a reference for
    // the same kind of lookup, and anything else counts as missing.
    const QList<Case> cases = {
        {"kid points back to an ancestor",
         {"<< /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] >>", "<< /Type /Pages /Kids [2 0 R] >>"},
         Failure::badObject(2)},
        {"the same page listed twice",
         {"<< /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 3 0 R] >>", "<< /Type /Page >>"},
         Failure::badObject(3)},
        {"a direct dictionary among the kids",
         {"<< /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R << /Type /Page >>] >>", "<< /Type /Page >>"},
         Failure::badObject(2)},
        {"a node that is not a dictionary",
         {"<< /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] >>", "[1]"}, Failure::badObject(3)},
        {"a kid missing from the table",
         {"<< /Pages 2 0 R >>", "<< /Type /Pages /Kids [9 0 R] >>"}, Failure::badObject(9)},
        {"catalog /Pages is a direct dictionary",
         {"<< /Pages << /Type /Pages /Kids [] >> >>"}, Failure::missing("Pages")},
        {"catalog without /Pages", {"<< /Type /Catalog >>"}, Failure::missing("Pages")},
        {"catalog is not a dictionary", {"[2 0 R]"}, Failure::missing("Pages")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pagesFailure(file(c.bodies)), c.failure) << c.what;

    QByteArray missingRoot = file({"<< /Pages 2 0 R >>"});
    // Only the trailer changes, so the table and its offsets still fit. A root that the table
    // lacks is a bad object, while a trailer without /Root is reported as missing /Pages.
    missingRoot.replace("/Root 1 0 R", "/Root 5 0 R");
    EXPECT_EQ(pagesFailure(missingRoot), Failure::badObject(5));
    QByteArray noRoot = file({"<< /Pages 2 0 R >>"});
    noRoot.replace("/Root 1 0 R", "/Info 1 0 R");
    EXPECT_EQ(pagesFailure(noRoot), Failure::missing("Pages"));
}

TEST(PDFBytesPages, EmptyAndOddNodes)
{
    struct Case { const char *what; QList<QByteArray> bodies; QList<qint64> pages; };
    // Having /Kids makes a node an inner one even without /Type, and so does /Type /Pages without
    // /Kids. "<< >>" has neither and counts as a page, hence the {4}.
    const QList<Case> cases = {
        {"/Type /Pages without /Kids adds no page",
         {"<< /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] >>", "<< /Type /Pages >>", "<< >>"}, {4}},
        {"/Kids that is not an array adds no page",
         {"<< /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] >>", "<< /Kids 7 >>", "<< >>"}, {4}},
        {"a root that is itself a leaf", {"<< /Pages 2 0 R >>", "<< /Type /Page >>"}, {2}},
    };
    for (const Case &c : cases) {
        QList<Page> pages;
        ASSERT_EQ(pagesFailure(file(c.bodies), &pages), std::nullopt) << c.what;
        EXPECT_EQ(numbers(pages), c.pages) << c.what;
    }
}

TEST(PDFBytesPages, DirectRootDictionary)
{
    // Object 1 is an empty dictionary, so /Pages can be found only in the dictionary written into
    // the trailer.
    QByteArray bytes = file({"<< >>", "<< /Type /Pages /Kids [3 0 R] >>", "<< /Type /Page >>"});
    bytes.replace("/Root 1 0 R", "/Root << /Pages 2 0 R >>");
    QList<Page> pages;
    ASSERT_EQ(pagesFailure(bytes, &pages), std::nullopt);
    EXPECT_EQ(numbers(pages), (QList<qint64>{3}));
}

TEST(PDFBytesPages, DeepTreeDoesNotExhaustTheStack)
{
    QList<QByteArray> bodies{"<< /Pages 2 0 R >>"};
    const int depth = 20000;
    // Objects 2 to 19999 each have one kid, the next number, and object 20000 is the only leaf.
    // Unlike nested values in the lexer, a deep tree is not refused but has to be walked to its
    // end.
    for (int n = 2; n < depth; ++n)
        bodies.append("<< /Type /Pages /Kids [" + QByteArray::number(n + 1) + " 0 R] >>");
    bodies.append("<< /Type /Page >>");
    QList<Page> pages;
    ASSERT_EQ(pagesFailure(file(bodies), &pages), std::nullopt);
    EXPECT_EQ(numbers(pages), (QList<qint64>{depth}));
}

} // namespace
