// Files made to mislead the engine layer: page trees that count wrong, paths that are no regular
// file, names that are not UTF-8, streams with impossible lengths.
#include "PdfTestSupport.h"

#include <Foundation/Files.h>
#include <Pdf/PdfFailure.h>

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

QStringList pageTexts(const PdfDocument &doc)
{
    QStringList texts;
    for (int i = 0; i < doc.pageCount(); ++i)
        texts << doc.page(i).text().string().trimmed();
    return texts;
}

// Object 1 the catalog, 2 the root of the page tree, 3 a node for the root to use, 4 to 6 pages
// showing "A", "B" and "C".
QByteArray pageTree(const QByteArray &root, const QByteArray &node = "<< >>")
{
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>", root, node};
    for (int i = 0; i < 3; ++i)
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " + QByteArray::number(7 + i)
                       + " 0 R /Resources << /Font << /F1 10 0 R >> >> >>";
    for (const char *letter : {"A", "B", "C"}) {
        const QByteArray content = QByteArray("BT /F1 12 Tf 20 100 Td (") + letter + ") Tj ET";
        objects << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
    }
    objects << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    return PDFBytes::file(objects);
}

} // namespace

TEST(HostileFiles, PagesAreCountedNotTakenFromTheTree)
{
    struct Case {
        const char *name;
        QByteArray root, node;
        QStringList texts; // empty: the file is damaged
    };
    const QList<Case> cases = {
        {"the root claims two billion pages", "<< /Type /Pages /Kids [4 0 R] /Count 2147483647 >>", {}, {"A"}},
        {"a node claims too many", "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 102 >>",
         "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 100 >>", {"A", "B", "C"}},
        {"the root claims too few", "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 1 >>", {}, {"A", "B"}},
        {"a negative count", "<< /Type /Pages /Kids [4 0 R] /Count -5 >>", {}, {"A"}},
        {"a count that is no number", "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count (many) >>", {}, {"A", "B"}},
        {"a node without kids", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 9 >>",
         "<< /Type /Pages /Kids [] /Count 8 >>", {"A"}},
        {"a loop", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Pages /Kids [2 0 R 4 0 R] /Count 1 >>", {}},
        {"a node shared by two branches", "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>",
         "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", {}},
        {"no kids at all", "<< /Type /Pages /Count 7 >>", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = pageTree(c.root, c.node);
        if (c.texts.isEmpty()) {
            try {
                PdfDocument::fromBytes(bytes);
                ADD_FAILURE() << "opened";
            } catch (const PdfFailure &failure) {
                EXPECT_EQ(failure.kind, PdfFailure::Kind::damaged);
            }
            continue;
        }
        const PdfDocument document = PdfDocument::fromBytes(bytes);
        EXPECT_TRUE(document.wasRepaired()); // so that a check of a written file refuses it
        EXPECT_EQ(pageTexts(document), c.texts);
        EXPECT_EQ(document.pageLabels().size(), c.texts.size());
        EXPECT_THROW(document.page(int(c.texts.size())), PdfFailure);
        // A save writes the pages there are, and reads back the same without repair.
        const PdfDocument saved = PdfDocument::fromBytes(document.write());
        EXPECT_EQ(pageTexts(saved), c.texts);
        EXPECT_FALSE(saved.wasRepaired());
    }
}

TEST(HostileFiles, FalseCountFixtureHasItsOnePage)
{
    const PdfDocument document = openFixture("false-count.pdf");
    EXPECT_EQ(pageTexts(document), QStringList{"The only page"});
    EXPECT_EQ(document.pageLabels(), QStringList{"1"});
    EXPECT_FALSE(document.write().contains("2147483647"));
}

TEST(HostileFiles, OnlyRegularFilesAreOpened)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath("waiting.pdf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A writer holds the FIFO open with a PDF header waiting in it, so that a reader that opened
    // it would go on to read instead of blocking.
    const int writer = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "%PDF-1.7\n", 9), 9);
    for (const QString &path : {fifo, dir.path(), QStringLiteral("/dev/null")}) {
        SCOPED_TRACE(path.toStdString());
        try {
            PdfDocument::open(path);
            ADD_FAILURE() << "opened";
        } catch (const PdfFailure &failure) {
            EXPECT_EQ(failure.kind, PdfFailure::Kind::unreadable);
        }
    }
    ::close(writer);

    // Without a writer, opening a FIFO would wait for one.
    const QString lone = dir.filePath("lone.pdf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(lone).constData(), 0600), 0);
    EXPECT_THROW(PdfDocument::open(lone), PdfFailure);
}

TEST(HostileFiles, NamesThatAreNotUtf8OpenByTheirBytes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray name = QFile::encodeName(dir.path()) + "/latin1-\xe9t\xe9.pdf";
    ASSERT_TRUE(QFile::copy(fixture("one-column.pdf"), dir.filePath("copy.pdf")));
    ASSERT_EQ(::rename(QFile::encodeName(dir.filePath("copy.pdf")).constData(), name.constData()), 0);

    const QString path = Files::decodeName(name);
    const PdfDocument document = PdfDocument::open(path);
    EXPECT_EQ(document.pageCount(), 1);
    EXPECT_EQ(Files::encodeName(document.path()), name);
    ::unlink(name.constData()); // QTemporaryDir would not find it under its own idea of the name
}

TEST(HostileFiles, NegativeStreamLengthFailsTheSaveCleanly)
{
    // The engine asks for a buffer of the length's size; with an allocator that may answer no,
    // the save either succeeds or fails as a save, and the process lives on.
    const QByteArray content = "BT /F1 12 Tf 20 100 Td (A) Tj ET";
    const QByteArray bytes = PDFBytes::file({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        "<< /Length -2147483000 /Filter /FlateDecode >>\nstream\n" + content + "\nendstream",
    });
    const PdfDocument document = PdfDocument::fromBytes(bytes);
    try {
        const QByteArray saved = document.write();
        EXPECT_TRUE(saved.startsWith("%PDF-"));
    } catch (const PdfFailure &failure) {
        EXPECT_EQ(failure.kind, PdfFailure::Kind::writeFailed);
    }
}
