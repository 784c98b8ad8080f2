#include "TestSupport.h"

#include <TavixPDF/PDFBytesUpdate.h>

#include <gtest/gtest.h>

using namespace PDFBytes;
using TestPdf::file;

namespace {

QByteArray entry(qint64 offset, qint64 generation)
{
    return QByteArray::number(offset).rightJustified(10, '0') + ' '
        + QByteArray::number(generation).rightJustified(5, '0') + " n\r\n";
}

TEST(PDFBytesUpdate, ExactBytesOfAnUpdate)
{
    const QByteArray old = file({"<< /Pages 2 0 R >>", "<< >>", "<< >>", "<< >>", "<< >>"},
                                " /Info 3 0 R /ID [<AB> <CD>] /Extra 1");
    const Document document(old);
    const QByteArray result = update(document,
                                     {Written{12, 0, "<< /New true >>"}, Written{5, 0, "null"}, Written{6, 2, "(x)"}},
                                     0);

    ASSERT_TRUE(result.startsWith(old));
    const qint64 at12 = old.size();
    const QByteArray o12 = "12 0 obj\n<< /New true >>\nendobj\n";
    const qint64 at5 = at12 + o12.size();
    const QByteArray o5 = "5 0 obj\nnull\nendobj\n";
    const qint64 at6 = at5 + o5.size();
    const QByteArray o6 = "6 2 obj\n(x)\nendobj\n";
    const qint64 xref = at6 + o6.size();
    const QByteArray expected = old + o12 + o5 + o6 + "xref\n"
        + "5 2\n" + entry(at5, 0) + entry(at6, 2)
        + "12 1\n" + entry(at12, 0)
        + "trailer\n<</Size 6 /Root 1 0 R /Info 3 0 R /ID [<AB> <CD>] /Prev " + QByteArray::number(document.startxref())
        + " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    EXPECT_EQ(result, expected);
}

TEST(PDFBytesUpdate, RunsJoinOverObjectsTheTableListsInUse)
{
    // Every other object written (the pages of a flat tree, say): one piece listing the objects
    // between where they already are, unless one of them is free, which ends the piece.
    const QByteArray old = file({"<< >>", "<< >>", "<< >>", "<< >>", "<< >>", "<< >>", "<< >>"});
    const auto at = [](const QByteArray &bytes, qint64 number) {
        return qint64(bytes.indexOf("\n" + QByteArray::number(number) + " 0 obj\n")) + 1;
    };
    const QList<Written> written = {Written{1, 0, "1"}, Written{3, 0, "3"}, Written{5, 0, "5"}, Written{7, 0, "7"}};

    const QByteArray joined = update(Document(old), written, 0);
    const qint64 added = old.size();
    EXPECT_NE(joined.indexOf("xref\n1 7\n" + entry(at(joined.mid(added), 1) + added, 0) + entry(at(old, 2), 0)
                             + entry(at(joined.mid(added), 3) + added, 0) + entry(at(old, 4), 0)
                             + entry(at(joined.mid(added), 5) + added, 0) + entry(at(old, 6), 0)
                             + entry(at(joined.mid(added), 7) + added, 0) + "trailer"),
              -1)
        << joined.mid(joined.lastIndexOf("xref")).toStdString();

    QByteArray freed = old;
    freed.replace(entry(at(old, 4), 0), "0000000000 00001 f\r\n");
    const QByteArray broken = update(Document(freed), written, 0);
    const QByteArray table = broken.mid(broken.lastIndexOf("\nxref\n"));
    EXPECT_TRUE(table.contains("xref\n1 3\n")) << table.toStdString();
    EXPECT_TRUE(table.contains("\n5 3\n")) << table.toStdString();
    EXPECT_FALSE(table.contains(entry(0, 1))) << "the free entry is left as the table has it";
}

TEST(PDFBytesUpdate, LineFeedOnlyWhenTheOldBytesLackALineEnd)
{
    const QByteArray base = file({"<< >>"});
    struct Case { QByteArray tail; bool lineFeedAdded; };
    // The tail stands in place of the final LF of "%%EOF\n".
    const Case cases[] = {{"\n", false}, {"\r", false}, {"\r\n", false}, {"", true}, {" ", true}};
    for (const Case &c : cases) {
        QByteArray old = base;
        old.chop(1);
        old += c.tail;
        const QByteArray result = update(Document(old), {Written{1, 0, "<< >>"}}, 0);
        EXPECT_TRUE(result.startsWith(old));
        EXPECT_EQ(result.mid(old.size(), 5), c.lineFeedAdded ? "\n1 0 " : "1 0 o") << c.tail.toStdString();
    }
}

TEST(PDFBytesUpdate, SameNumberTwiceKeepsBothCopiesAndListsTheSecond)
{
    const QByteArray old = file({"<< >>", "<< >>"});
    const QByteArray result = update(Document(old), {Written{2, 0, "1"}, Written{2, 0, "2"}}, 0);
    const qint64 second = result.indexOf("2 0 obj\n2");
    EXPECT_GT(result.indexOf("2 0 obj\n1"), 0);
    EXPECT_NE(result.indexOf("xref\n2 1\n" + entry(second, 0) + "trailer"), -1);
}

TEST(PDFBytesUpdate, TrailerSizeAndKeys)
{
    struct Case { QByteArray trailerExtra; qint64 size; QByteArray trailer; };
    // file() writes /Size 3 /Root 1 0 R; a later /Size does not count (the first pair does).
    const Case cases[] = {
        {"", 20, "<</Size 20 /Root 1 0 R /Prev "},
        {"", 2, "<</Size 3 /Root 1 0 R /Prev "},
        {" /Info 2 0 R /Encrypted_ 1 /Other 2", 0, "<</Size 3 /Root 1 0 R /Info 2 0 R /Prev "},
        {" /ID [<01><02>] /Info 2 0 R /ID [<03><04>]", 0, "<</Size 3 /Root 1 0 R /Info 2 0 R /ID [<01> <02>] /Prev "},
    };
    for (const Case &c : cases) {
        const Document document(file({"<< >>", "<< >>"}, c.trailerExtra));
        const QByteArray result = update(document, {}, c.size);
        EXPECT_NE(result.indexOf("trailer\n" + c.trailer + QByteArray::number(document.startxref()) + " >>\n"), -1)
            << c.trailerExtra.toStdString();
    }

    // /Size 15 in the old trailer: a larger request wins, a smaller one does not.
    QByteArray fifteen = file({"<< >>"});
    fifteen.replace("/Size 2", "/Size 15");
    EXPECT_NE(update(Document(fifteen), {}, 20).indexOf("<</Size 20 "), -1);
    EXPECT_NE(update(Document(fifteen), {}, 10).indexOf("<</Size 15 "), -1);
}

TEST(PDFBytesUpdate, EmptyUpdateHasAnEmptySection)
{
    const QByteArray old = file({"<< >>"});
    const QByteArray result = update(Document(old), {}, 0);
    EXPECT_EQ(result.mid(old.size()), "xref\ntrailer\n<</Size 2 /Root 1 0 R /Prev "
                                          + QByteArray::number(Document(old).startxref()) + " >>\nstartxref\n"
                                          + QByteArray::number(old.size()) + "\n%%EOF\n");
}

TEST(PDFBytesUpdate, EntriesAreTwentyBytes)
{
    const QByteArray old = file({"<< >>"});
    const QByteArray result = update(Document(old), {Written{1, 65535, "1"}, Written{2, 0, "2"}}, 0);
    const qsizetype section = result.indexOf("xref\n1 2\n", old.size());
    ASSERT_NE(section, -1);
    const QByteArray entries = result.mid(section + 9, 40);
    EXPECT_EQ(entries.mid(0, 20), entry(old.size(), 65535));
    EXPECT_EQ(entries.mid(18, 2), "\r\n");
    EXPECT_EQ(entries.mid(38, 2), "\r\n");
}

} // namespace
