/*
 * Checks how a PDF held in a byte array is opened and how its numbered objects are read. Inputs
 * are built in memory, either whole through file(), where the first body becomes object 1, or by
 * hand through withSection(), which leaves the table and trailer to the test. Opening comes first:
 * startxref is found, the table and trailer are read, and the file may be refused there. Only then
 * can object() and resolve() look a number up. Refusals arrive as a thrown Failure, which helpers
 * turn into an optional so that it can be compared, offset or object number included.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace PDFBytes;
using TestPdf::file;
using TestPdf::openFailure;
using TestPdf::parse;

namespace {

// head, then a table section starting at its own offset, then startxref naming it.
QByteArray withSection(const QByteArray &head, const QByteArray &section)
{
    // The section begins right where head ends, so head.size() is its offset. With the 9-byte head
    // "%PDF-1.7\n" the number written is 9.
    return head + section + "\nstartxref\n" + QByteArray::number(head.size()) + "\n%%EOF\n";
}

template <size_t N>
QByteArray raw(const char (&text)[N])
{
    // N counts the terminating NUL of the literal, so N - 1 drops it while NUL bytes inside the
    // text are kept. The plain QByteArray(const char *) constructor would stop at the first of
    // them.
    return QByteArray(text, N - 1);
}

std::map<qint64, Document::Entry> offsetsOf(const QByteArray &bytes)
{
    // The map is returned by value, so it outlives the temporary Document it came from.
    return Document(bytes).offsets();
}

TEST(PDFBytesDocument, StartxrefIsLookedForInTheLast2048Bytes)
{
    const QByteArray base = file({"<< /Type /Catalog >>"});
    const qsizetype keyword = base.lastIndexOf("startxref");
    const qsizetype tailAfterKeyword = base.size() - keyword;

    // Padding after %%EOF so that the keyword starts exactly 2048 bytes before the end.
    const QByteArray atLimit = base + '%' + QByteArray(2048 - tailAfterKeyword - 1, 'x');
    // Guards the arithmetic: the '%' and the x's add 2048 - tailAfterKeyword bytes to the
    // tailAfterKeyword already there. The '%' makes the padding a comment.
    ASSERT_EQ(atLimit.size() - atLimit.lastIndexOf("startxref"), 2048);
    EXPECT_EQ(Document::lastStartxref(atLimit), base.indexOf("xref\n0"));
    EXPECT_EQ(openFailure(atLimit), std::nullopt);

    // One more byte puts the start of the keyword 2049 bytes before the end, so it no longer lies
    // whole within the window.
    EXPECT_EQ(openFailure(atLimit + 'x'), Failure::noStartXref());
    EXPECT_EQ(openFailure(""), Failure::noStartXref());
    EXPECT_EQ(openFailure("startxre"), Failure::noStartXref());
}

// The last keyword decides alone: when "abc" follows it, the earlier 10 is not used instead. A
// negative number is still returned as read, since the range is judged later, on opening, where -1
// gives notClassicXref().
TEST(PDFBytesDocument, LastStartxrefTakesTheLatestAndDoesNotFallBack)
{
    EXPECT_EQ(Document::lastStartxref("startxref 10\nstartxref\n20\n%%EOF"), 20);
    EXPECT_EQ(Document::lastStartxref("startxref 10\nstartxref\nabc\n%%EOF"), std::nullopt);
    EXPECT_EQ(Document::lastStartxref("startxref"), std::nullopt);
    EXPECT_EQ(Document::lastStartxref("startxref -4"), -4);
}

TEST(PDFBytesDocument, RefusalsBeforeAnythingIsRead)
{
    // The first line is 9 bytes long, so object 1 starts at offset 9, the offset that the table
    // below gives for it and that the first case uses as startxref.
    const QByteArray head = "%PDF-1.7\n1 0 obj\n<< /Type /Catalog >>\nendobj\n";
    const QByteArray table = "xref\n0 2\n0000000000 65535 f\r\n0000000009 00000 n\r\n";
    struct Case { const char *what; QByteArray bytes; Failure failure; };
    // In the whitespace case offset 9 is the newline just after the nine letters of "startxref".
    // The encrypted cases show that /Encrypt counts by being present: object 5 is not in the
    // table, and a null value is enough. The last case also fixes the order, as encrypted() wins
    // over hasEarlierUpdate() when /Prev is there too.
    const Case cases[] = {
        {"startxref at an object (a cross-reference stream)",
         head + "startxref\n9\n%%EOF\n", Failure::notClassicXref()},
        {"startxref at the end of the file", head + "startxref\n999999\n%%EOF\n", Failure::notClassicXref()},
        {"startxref below zero", head + "startxref\n-1\n%%EOF\n", Failure::notClassicXref()},
        {"startxref at whitespace only", "startxref\n9\n%%EOF\n", Failure::notClassicXref()},
        {"incremental update", withSection(head, table + "trailer\n<< /Size 2 /Prev 100 >>"),
         Failure::hasEarlierUpdate()},
        {"hybrid file", withSection(head, table + "trailer\n<< /Size 2 /XRefStm 100 >>"),
         Failure::hasEarlierUpdate()},
        {"encrypted", withSection(head, table + "trailer\n<< /Encrypt 5 0 R >>"), Failure::encrypted()},
        {"encrypted with an earlier update", withSection(head, table + "trailer\n<< /Prev 1 /Encrypt null >>"),
         Failure::encrypted()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(openFailure(c.bytes), c.failure) << c.what;
}

TEST(PDFBytesDocument, TableSyntaxFailures)
{
    const QByteArray head = "%PDF-1.7\n";
    const qint64 at = head.size();
    struct Case { const char *section; qint64 offset; };
    // Offsets are counted from the start of the section. A wrong keyword is reported just after
    // it, but a token of another sort at its start: in the first case "xref\n0 1\n" takes 9 bytes
    // and "0000000000 65535 " 17, so x stands at 26 and the failure at 27, while "(f)" gives 26.
    // For "<< /A" the text that withSection() adds is read as the value: the newline is at 18 and
    // "startxref" fills 19 to 27, hence 28. In the last case object 9223372036854775807 is the
    // largest qint64, so the failure comes after the second entry, at 65.
    const Case cases[] = {
        {"xref\n0 1\n0000000000 65535 x\r\ntrailer\n<<>>", at + 27},  // unknown keyword: just after it
        {"xref\n0 1\n0000000000 65535 (f)\r\ntrailer\n<<>>", at + 26}, // not a keyword at all
        {"xref\n0 2\n0000000000 65535 f\r\ntrailer\n<<>>", at + 29},   // second entry missing
        {"xref\n0 1\n0000000000 f\r\ntrailer\n<<>>", at + 20},         // generation missing
        {"xref\n0 1\n0000000000 65535 f\r\nfoo\n<<>>", at + 32},        // not "trailer"
        {"xref\n0 1\n0000000000 65535 f\r\n", at + 39},                  // no trailer: "startxref" instead
        {"xref\n0 1\n0000000000 65535 f\r\n<<>>", at + 29},              // a delimiter instead of "trailer"
        {"xref\n5\ntrailer\n<<>>", at + 6},                              // a first number without a count
        {"xref\ntrailer\n[1 2]", at + 18},                               // trailer not a dictionary
        {"xref\ntrailer\n<< /A", at + 28},                               // trailer syntax passes through
        {"xref\n0 -1\ntrailer\n<<>>", at + 9},                            // negative count
        {"xref\n9223372036854775807 2\n0000000001 00000 n\r\n0000000001 00000 n\r\ntrailer\n<<>>", at + 65},
    };
    for (const Case &c : cases) {
        const QByteArray bytes = withSection(head, c.section);
        EXPECT_EQ(openFailure(bytes), Failure::badSyntax(c.offset)) << c.section;
    }
}

// Offsets are read as plain numbers, not fixed columns, so "40   2 n" is a valid entry. Free
// entries never reach the map, which is why six entries leave five.
TEST(PDFBytesDocument, TableEntries)
{
    const QByteArray head = "%PDF-1.7\n";
    // Object 0 free, 1..5 in use; spacing and comments between tokens do not matter.
    auto offsets = offsetsOf(withSection(head,
        "xref\n0 6\n0000000000 65535 f\r\n0000000010 00000 n\r\n0000000020 00000 n \n"
        "30 0 n 40   2 n % a comment\n 0000000050 00000 n\r\ntrailer\n<< /Size 6 >>"));
    // The size is checked before operator[] is used, because that operator adds an empty entry for
    // a number that is not there.
    EXPECT_EQ(offsets.size(), 5u);
    EXPECT_EQ(offsets[4], (Document::Entry{40, 2}));

    // An in-use entry with offset 0 is left out; a later subsection wins.
    offsets = offsetsOf(withSection(head,
        "xref\n3 2\n0000000000 00000 n\r\n0000000077 00000 n\r\n4 1\n0000000088 00001 n\r\ntrailer\n<<>>"));
    // Object 3 drops out for its offset 0. Object 4 appears in both subsections, first with 77 and
    // then with 88, and the second replaces the first.
    EXPECT_EQ(offsets.size(), 1u);
    EXPECT_EQ(offsets[4], (Document::Entry{88, 1}));
}

TEST(PDFBytesDocument, SizeFromTrailerOrTable)
{
    const QByteArray head = "%PDF-1.7\n";
    struct Case { const char *section; qint64 size; };
    // Only an integer /Size is taken; 9.0 and /X are passed over. The size then comes from the
    // table as the highest number plus one: "7 2" covers 7 and 8 and gives 9, and an empty table
    // gives 1.
    const Case cases[] = {
        {"xref\ntrailer\n<< /Size 9 >>", 9},
        {"xref\ntrailer\n<<>>", 1},
        {"xref\ntrailer\n<< /Size 9.0 >>", 1},
        {"xref\n7 2\n0000000010 00000 n\r\n0000000020 00000 n\r\ntrailer\n<< /Size /X >>", 9},
    };
    for (const Case &c : cases) {
        const Document document(withSection(head, c.section));
        EXPECT_EQ(document.size(), c.size) << c.section;
    }
    // /Root names an object that the table does not have, yet opening succeeds, so the catalog is
    // not read until something asks for it.
    const Document empty(withSection(head, "xref\ntrailer\n<< /Root 1 0 R >>"));
    EXPECT_TRUE(empty.offsets().empty());
    EXPECT_EQ(empty.startxref(), head.size());
    EXPECT_EQ(empty.trailer().get("Root"), Value::reference(1, 0));
}

TEST(PDFBytesDocument, ObjectsAndTheirHeaders)
{
    QByteArray bytes = file({"<< /Type /Catalog >>", "[1 2 3]", "42"});
    // Object 3's header written with generation 7: accepted, the table is not compared.
    bytes.replace("3 0 obj", "3 7 obj");
    const Document document(bytes);
    EXPECT_EQ(document.object(2).value, parse("[1 2 3]"));
    EXPECT_EQ(document.object(3).value, parse("42"));
    EXPECT_FALSE(document.object(2).stream);

    // Returns the Failure that object() throws, or nullopt when it throws none. Number 0 fails
    // like the unlisted 9 because a free entry is not kept in the table.
    auto failure = [&](qint64 n) -> std::optional<Failure> {
        try {
            document.object(n);
        } catch (const Failure &f) {
            return f;
        }
        return std::nullopt;
    };
    EXPECT_EQ(failure(9), Failure::badObject(9));
    EXPECT_EQ(failure(0), Failure::badObject(0));

    // A table entry that points at another object's header.
    QByteArray swapped = file({"<< >>", "1", "2"});
    // Table offsets are ten digits padded with zeros, so the text to replace has to be built in
    // that form. Afterwards object 3's entry leads to "2 0 obj", and the header's number gives the
    // mismatch away.
    const QByteArray second = QByteArray::number(swapped.indexOf("2 0 obj")).rightJustified(10, '0');
    const QByteArray third = QByteArray::number(swapped.indexOf("3 0 obj")).rightJustified(10, '0');
    swapped.replace(third + " 00000 n", second + " 00000 n");
    // The inner catch checks which failure it is and throws it again, so that EXPECT_THROW also
    // notices when nothing is thrown.
    EXPECT_THROW(
        {
            try {
                Document(swapped).object(3);
            } catch (const Failure &f) {
                EXPECT_EQ(f, Failure::badObject(3));
                throw;
            }
        },
        Failure);
}

// Covers opening as well as reading, since the Document is built inside the try. On failure out is
// left as it was.
std::optional<Failure> objectFailure(const QByteArray &bytes, qint64 n, Object *out = nullptr)
{
    try {
        const Object object = Document(bytes).object(n);
        if (out)
            *out = object;
    } catch (const Failure &f) {
        return f;
    }
    return std::nullopt;
}

TEST(PDFBytesDocument, Streams)
{
    struct Case { const char *what; QByteArray body; std::optional<QByteArray> stream; };
    // One line end after the keyword is dropped: CR LF, LF or CR alone. After that /Length alone
    // decides, so "\n\rab" with length 3 keeps the CR, and a space with no line end counts as the
    // first byte. An empty stream is an empty array, whereas nullopt means that the object has no
    // stream.
    const Case cases[] = {
        {"CR LF", "<< /Length 3 >>\nstream\r\nabc\nendstream", "abc"},
        {"LF", "<< /Length 3 >>stream\nabc\nendstream", "abc"},
        {"CR", "<< /Length 3 >> stream\rabc\nendstream", "abc"},
        {"LF CR is LF then data", "<< /Length 3 >>\nstream\n\rab\nendstream", "\rab"},
        {"a space is data", "<< /Length 3 >>\nstream abc\nendstream", " ab"},
        {"empty", "<< /Length 0 >>\nstream\nendstream", ""},
        {"binary", raw("<< /Length 4 >>\nstream\n\0\xff\r\n\nendstream"), raw("\0\xff\r\n")},
        {"endstream is not looked for", "<< /Length 2 >>\nstream\nabcdef", "ab"},
        {"indirect length", "<< /Length 3 0 R >>\nstream\nabcdef\nendstream", "abcd"},
        {"no stream keyword", "<< /Length 3 >>\nendobj", std::nullopt},
        {"a delimiter follows", "<< /Length 3 >>[1]", std::nullopt},
    };
    for (const Case &c : cases) {
        Object object;
        // Object 3 holds 4, which the indirect length case reads, so it gets "abcd" out of
        // "abcdef".
        const QByteArray bytes = file({"<< >>", c.body, "4"});
        ASSERT_EQ(objectFailure(bytes, 2, &object), std::nullopt) << c.what;
        EXPECT_EQ(object.stream, c.stream) << c.what;
    }
}

TEST(PDFBytesDocument, UnusableStreamLengths)
{
    // A length of the wrong type or range is blamed on the stream's own object, even when the
    // value sits in object 3.
    const char *bodies[] = {
        "<< /Length 100000 >>\nstream\nabc\nendstream", // beyond the bytes
        "<< /Length -1 >>\nstream\nabc\nendstream",
        "<< /Length 1.0 >>\nstream\nabc\nendstream",
        "<< /Length /Three >>\nstream\nabc\nendstream",
        "<< >>\nstream\nabc\nendstream",
        "[3]\nstream\nabc\nendstream",
        "<< /Length 3 0 R >>\nstream\nabc\nendstream", // object 3 is a name
    };
    for (const char *body : bodies) {
        const QByteArray bytes = file({"<< >>", body, "/Name"});
        EXPECT_EQ(objectFailure(bytes, 2), Failure::badObject(2)) << body;
    }
    // A length held in an object that is missing names that object.
    EXPECT_EQ(objectFailure(file({"<< >>", "<< /Length 9 0 R >>\nstream\nabc"}), 2), Failure::badObject(9));
}

TEST(PDFBytesDocument, StreamLengthsThatLoopAreRefused)
{
    // 2's length is in 3, whose length is in 2.
    const QByteArray loop = file({"<< >>", "<< /Length 3 0 R >>\nstream\nabc", "<< /Length 2 0 R >>\nstream\nabc"});
    EXPECT_EQ(objectFailure(loop, 2), Failure::badObject(2));
    const QByteArray self = file({"<< >>", "<< /Length 2 0 R >>\nstream\nabc"});
    EXPECT_EQ(objectFailure(self, 2), Failure::badObject(2));

    // A long chain of distinct objects is cut off rather than followed down the stack.
    QList<QByteArray> bodies{"<< >>"};
    // Object i takes its length from object i + 1, from 2 up to 1999, and object 2000 holds the
    // number 3.
    for (int i = 2; i < 2000; ++i)
        bodies.append("<< /Length " + QByteArray::number(i + 1) + " 0 R >>\nstream\nabc");
    bodies.append("3");
    // Checks only that a failure comes back, not which object it names.
    EXPECT_TRUE(objectFailure(file(bodies), 2).has_value());
}

// A reference to a reference comes back as a reference, so a caller that needs the final value has
// to resolve again. Direct values and nullopt pass through unchanged, which lets the result of a
// dictionary lookup be handed over without a check.
TEST(PDFBytesDocument, ResolveIsOneLevel)
{
    const Document document(file({"<< >>", "3 0 R", "(x)"}));
    EXPECT_EQ(document.resolve(Value::reference(2, 0)), Value::reference(3, 0));
    EXPECT_EQ(document.resolve(Value::reference(3, 0)), parse("(x)"));
    EXPECT_EQ(document.resolve(std::nullopt), std::nullopt);
    EXPECT_EQ(document.resolve(parse("/A")), parse("/A"));
    EXPECT_THROW(document.resolve(Value::reference(8, 0)), Failure);
}

} // namespace
