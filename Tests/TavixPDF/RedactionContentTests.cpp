// The census of content streams, the reading of a page's content, and the text forms of failures.
#include "RedactionSupport.h"
#include "TestSupport.h"

#include <TavixPDF/FailureText.h>
#include <TavixPDF/RedactionContent.h>

#include <gtest/gtest.h>

using namespace Redaction;

TEST(RedactionContent, Census)
{
    struct Row {
        QByteArray content;
        bool showsText;
        bool invisible;
        bool paints;
        bool unreadable;
        QStringList modes;
    };
    const Row rows[] = {
        {"BT 3 Tr /F1 9 Tf (a) Tj ET", true, true, false, false, {"3"}},
        {"BT 3 Tr [(a) 5 (b)] TJ (c) ' 1 2 (d) \" ET", true, true, false, false, {"3"}},
        {"BT 3.0 Tr (a) Tj ET", true, false, false, false, {"3.0"}},
        {"BT 3 Tr (a) Tj 0 Tr ET", true, false, false, false, {"3", "0"}},
        {"BT (a) Tj 3 Tr (b) Tj ET", true, false, false, false, {"3"}},
        {"BT /Three Tr (a) Tj ET", true, false, false, false, {"?"}},
        {"BT /Three Tr 3 Tr (a) Tj ET", true, false, false, false, {"?", "3"}},
        {"BT Tr (a) Tj ET", true, false, false, false, {"?"}},
        {"BT (a) Tj ET", true, false, false, false, {}},
        {"3 Tr BT ET", false, true, false, false, {"3"}},
        {"0 0 10 10 re W n", false, false, false, false, {}},
        {"0 0 10 10 re f*", false, false, true, false, {}},
        {"0 0 m 5 5 l S", false, false, true, false, {}},
        {"/Sh0 sh", false, false, true, false, {}},
        {"BI /W 1 /H 1 ID \x01\x02 EI", false, false, true, false, {}},
        {"BI /W 1 /H 1 ID \x01\x02", false, false, true, true, {}},
        {"(open", false, false, false, true, {}},
        {"BT 3 Tr (a) Tj ET }", true, true, false, true, {"3"}},
        {"", false, false, false, false, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.content.toStdString());
        const Operators census(row.content);
        EXPECT_EQ(census.showsText(), row.showsText);
        EXPECT_EQ(census.textIsInvisible(), row.invisible);
        EXPECT_EQ(census.paints(), row.paints);
        EXPECT_EQ(census.unreadable, row.unreadable);
        EXPECT_EQ(census.modes, row.modes);
    }
}

TEST(RedactionContent, CensusCountsAndDrawnNames)
{
    const Operators census("q /Im0 Do Q q (Im1) Do Q /Fm#31 Do /Im0 Do 12 Do");
    EXPECT_EQ(census.counts.value("Do"), 5);
    EXPECT_EQ(census.counts.value("q"), 2);
    EXPECT_EQ(census.drawn, (QSet<QString>{"Im0", "Fm#31"}));
    EXPECT_TRUE(census.modeBeforeText);
    EXPECT_FALSE(Operators("(a) Tj").modeBeforeText);
}

TEST(RedactionContent, Inflate)
{
    const QByteArray text = "BT /F1 12 Tf (Hello) Tj ET";
    const QByteArray z = TestRedaction::zlib(text);
    QByteArray badChecksum = z;
    badChecksum[badChecksum.size() - 1] = char(badChecksum.back() ^ 0x55);
    QByteArray otherHeader = z;
    otherHeader[0] = 'x';
    otherHeader[1] = 'y';
    EXPECT_EQ(inflate(z), text);
    EXPECT_EQ(inflate(badChecksum), text);
    EXPECT_EQ(inflate(otherHeader), text);
    EXPECT_EQ(inflate(z.left(z.size() - 8)), std::nullopt); // the data ends early
    EXPECT_EQ(inflate("xx"), std::nullopt);
    EXPECT_EQ(inflate("xx\x03"), std::nullopt);

    // A bomb stops at the limit; what fits is read whole.
    const QByteArray zeros(100000, '\0');
    EXPECT_EQ(inflate(TestRedaction::zlib(zeros), 100000), zeros);
    EXPECT_EQ(inflate(TestRedaction::zlib(zeros), 99999), std::nullopt);
}

TEST(RedactionContent, Decoded)
{
    const QByteArray text = "0 0 m";
    const QByteArray z = TestRedaction::zlib(text);
    const auto object = [](const QByteArray &dict, std::optional<QByteArray> stream) {
        return PDFBytes::Object{TestPdf::parse(dict), stream};
    };
    struct Row {
        const char *name;
        PDFBytes::Object object;
        std::optional<QByteArray> decoded;
    };
    const Row rows[] = {
        {"no filter", object("<< /Length 5 >>", text), text},
        {"FlateDecode", object("<< /Filter /FlateDecode >>", z), text},
        {"Fl", object("<< /Filter /Fl >>", z), text},
        {"array of one", object("<< /Filter [/FlateDecode] >>", z), text},
        {"names among other elements", object("<< /Filter [7 /FlateDecode (x)] >>", z), text},
        {"empty array", object("<< /Filter [] >>", text), text},
        {"two filters", object("<< /Filter [/FlateDecode /ASCIIHexDecode] >>", z), std::nullopt},
        {"another filter", object("<< /Filter /ASCIIHexDecode >>", "41>"), std::nullopt},
        {"filter by reference", object("<< /Filter 4 0 R >>", text), std::nullopt},
        {"broken data", object("<< /Filter /FlateDecode >>", text), std::nullopt},
        {"no stream", object("<< >>", std::nullopt), std::nullopt},
        {"not a dictionary", object("[1 2]", text), std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(decoded(row.object), row.decoded);
    }
}

TEST(RedactionContent, PageContents)
{
    const QByteArray z = TestRedaction::zlib("b");
    const QList<QByteArray> objects{
        TestRedaction::stream({}, "a"),
        TestRedaction::stream("/Filter /FlateDecode", z),
        "[1 0 R 2 0 R]",
        TestRedaction::stream("/Filter /LZWDecode", "c"),
        "<< /Length 9999 >>\nstream\nd\nendstream",
    };
    const PDFBytes::Document document(PDFBytes::file(objects));
    const auto page = [](const QByteArray &entries) { return *TestPdf::parse("<< " + entries + " >>").dict(); };
    const auto missing = PDFBytes::Failure::missing("Contents");
    struct Row {
        const char *name;
        QByteArray entries;
        QByteArray content;
        std::optional<PDFBytes::Failure> failure;
    };
    const Row rows[] = {
        {"no contents", "/Type /Page", ""},
        {"one stream", "/Contents 1 0 R", "a\n"},
        {"an array", "/Contents [2 0 R 1 0 R]", "b\na\n"},
        {"a reference to an array", "/Contents 3 0 R", "a\nb\n"},
        {"empty array", "/Contents []", ""},
        {"direct stream dictionary", "/Contents << /Length 1 >>", {}, missing},
        {"null", "/Contents null", {}, missing},
        {"not a reference in the array", "/Contents [1 0 R (x)]", {}, missing},
        {"a filter we do not undo", "/Contents [1 0 R 4 0 R]", {}, missing},
        {"not a stream", "/Contents [3 0 R]", {}, missing},
        {"unreadable stream", "/Contents 5 0 R", {}, PDFBytes::Failure::badObject(5)},
        {"missing object", "/Contents 9 0 R", {}, PDFBytes::Failure::badObject(9)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        try {
            EXPECT_EQ(contents(page(row.entries), document), row.content);
            EXPECT_FALSE(row.failure);
        } catch (const PDFBytes::Failure &failure) {
            EXPECT_EQ(std::optional(failure), row.failure);
        }
    }
}

TEST(RedactionContent, FailureTextForms)
{
    using PDFBytes::Failure;
    const std::pair<Failure, QString> rows[] = {
        {Failure::badObject(12), "badObject(12)"},
        {Failure::badSyntax(-1), "badSyntax(-1)"},
        {Failure::missing("Contents"), "missing(\"Contents\")"},
        {Failure::missing("A\"b\\c\nd"), "missing(\"A\\\"b\\\\c\\nd\")"},
        {Failure::noStartXref(), "noStartXref"},
        {Failure::notClassicXref(), "notClassicXref"},
        {Failure::encrypted(), "encrypted"},
        {Failure::hasEarlierUpdate(), "hasEarlierUpdate"},
    };
    for (const auto &[failure, text] : rows)
        EXPECT_EQ(FailureText::of(failure), text);
}
