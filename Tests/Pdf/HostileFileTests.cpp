// Files made to mislead the engine layer: page trees that count wrong, paths that are no regular
// file, names that are not UTF-8, streams with impossible lengths.
#include "PdfTestSupport.h"

#include <Foundation/Files.h>
#include <Pdf/PdfFailure.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <functional>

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

// Reading page `index`'s text is refused, for that page's holding too much of it.
void expectTooMuchText(const PdfDocument &document, int index)
{
    try {
        document.page(index).text();
        ADD_FAILURE() << "read";
    } catch (const PdfFailure &failure) {
        EXPECT_EQ(failure.kind, PdfFailure::Kind::tooMuchText);
        EXPECT_EQ(failure.index, index);
    }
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
    const QString loop = dir.filePath("loop.pdf"), zero = dir.filePath("zero.pdf");
    ASSERT_TRUE(QFile::link(loop, loop));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    struct Case {
        QString path;
        PdfFailure::Kind kind;
        const char *reason;
    };
    using K = PdfFailure::Kind;
    const QList<Case> cases = {
        {fifo, K::notRegular, "it is not a regular file"},
        {zero, K::notRegular, "it is not a regular file"},
        {QStringLiteral("/dev/null"), K::notRegular, "it is not a regular file"},
        {dir.path(), K::directory, "it is a directory"},
        {loop, K::unreadable, "its symbolic links form a loop"},
        {dir.filePath("missing.pdf"), K::unreadable, "there is no such file"},
        {dir.filePath("missing/a.pdf"), K::unreadable, "there is no such file"},
        {fixture("empty.pdf"), K::empty, "it is empty"},
        {fixture("not-a-pdf.pdf"), K::notAPdf, "it is not a PDF"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        try {
            PdfDocument::open(c.path);
            ADD_FAILURE() << "opened";
        } catch (const PdfFailure &failure) {
            EXPECT_EQ(failure.kind, c.kind);
            EXPECT_EQ(reasonOf(failure), QString::fromUtf8(c.reason));
        }
    }
    ::close(writer);

    // Without a writer, opening a FIFO would wait for one.
    const QString lone = dir.filePath("lone.pdf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(lone).constData(), 0600), 0);
    EXPECT_THROW(PdfDocument::open(lone), PdfFailure);
}

TEST(HostileFiles, DamageIsToldInTheEnginesWords)
{
    try {
        PdfDocument::open(fixture("truncated.pdf"));
        ADD_FAILURE() << "opened";
    } catch (const PdfFailure &failure) {
        EXPECT_EQ(failure.kind, PdfFailure::Kind::damaged);
        EXPECT_FALSE(failure.detail.isEmpty());
        EXPECT_EQ(reasonOf(failure), QStringLiteral("it is damaged: ") + failure.detail);
    }
    // A page tree that loops is found by the layer itself, which says so.
    try {
        PdfDocument::fromBytes(pageTree("<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Pages /Kids [2 0 R 4 0 R] /Count 1 >>"));
        ADD_FAILURE() << "opened";
    } catch (const PdfFailure &failure) {
        EXPECT_EQ(reasonOf(failure), QStringLiteral("it is damaged: page tree node reached twice"));
    }
    EXPECT_EQ(reasonOf(PdfFailure{PdfFailure::Kind::locked}), QStringLiteral("it needs a password"));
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

// A page's text is bounded: a page that shows more characters than a page may hold is refused
// as a whole, whether in one string or in many; the other pages read as usual.
TEST(HostileFiles, APageWithTooMuchTextIsRefused)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a page of a million characters takes minutes under the sanitizers; the dev preset runs it";
#endif
    const qint64 over = PdfPage::maxCharacters + 1;
    const QByteArray run(1000, 'x');
    QByteArray many;
    for (qint64 shown = 0; shown < over; shown += run.size())
        many += "(" + run + ") Tj\n";
    const QList<std::pair<const char *, QByteArray>> cases = {
        {"one string", "BT /F1 1 Tf (" + QByteArray(over, 'x') + ") Tj ET"},
        {"many strings", "BT /F1 1 Tf\n" + many + "ET"},
    };
    for (const auto &[name, content] : cases) {
        SCOPED_TRACE(name);
        const PdfDocument document = PdfDocument::fromBytes(
            makePdf({"BT /F1 12 Tf 20 100 Td (Before) Tj ET", content, "BT /F1 12 Tf 20 100 Td (After) Tj ET"}));
        EXPECT_EQ(document.page(0).text().string(), "Before");
        EXPECT_EQ(document.page(2).text().string(), "After");
        expectTooMuchText(document, 1);
    }
}

namespace {

// The growth of this process's peak resident size while `work` runs, in bytes; the peak is set back
// to the present size first.
qint64 peakGrowth(const std::function<void()> &work)
{
    const auto status = [](const char *key) {
        QFile file(QStringLiteral("/proc/self/status"));
        if (!file.open(QIODevice::ReadOnly))
            return qint64(-1);
        for (const QByteArray &line : file.readAll().split('\n'))
            if (line.startsWith(key))
                return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').first().toLongLong() * 1024;
        return qint64(-1);
    };
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1)
        return -1;
    reset.close();
    const qint64 before = status("VmRSS:");
    work();
    return status("VmHWM:") - before;
}

} // namespace

// A page whose text runs far past the bound is refused before its strings become text: the memory
// it takes stays within a few times the size of the string, wherever the string is shown.
TEST(HostileFiles, TextFarPastTheBoundIsRefusedBeforeItIsRead)
{
    const qint64 length = 16 * PdfPage::maxCharacters;
    const QByteArray string(length, 'x');
    QByteArray pieces;
    for (int i = 0; i < 16; ++i)
        pieces += "(" + string.left(PdfPage::maxCharacters) + ")";
    const QByteArray formContent = "BT /F1 1 Tf (" + string + ") Tj ET";
    const QByteArray form = "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /Font << /F1 9 0 R >> >> "
                            "/Length "
                          + QByteArray::number(formContent.size()) + " >>\nstream\n" + formContent + "\nendstream";
    struct Case {
        const char *name;
        QByteArray content;
        QList<QByteArray> extra;
    };
    const QList<Case> cases = {
        {"one string", "BT /F1 1 Tf (" + string + ") Tj ET", {}},
        {"one string, shown with a quote", "BT /F1 1 Tf 2 TL (" + string + ") ' ET", {}},
        {"an array of strings", "BT /F1 1 Tf [" + pieces + "] TJ ET", {}},
        {"one string in a form the page draws", "/X0 Do", {form}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The form is object 10, after the three pages, their contents and the font.
        QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                     "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"};
        for (int i = 0; i < 3; ++i)
            objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " + QByteArray::number(6 + i)
                           + " 0 R /Resources << /Font << /F1 9 0 R >> /XObject << /X0 10 0 R >> >> >>";
        for (const QByteArray &content :
             {QByteArray("BT /F1 12 Tf 20 100 Td (Before) Tj ET"), c.content, QByteArray("BT /F1 12 Tf 20 100 Td (After) Tj ET")})
            objects << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
        objects << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>" << c.extra;
        const PdfDocument document = PdfDocument::fromBytes(PDFBytes::file(objects));
        EXPECT_EQ(document.page(2).text().string(), "After");
        const qint64 grown = peakGrowth([&] { expectTooMuchText(document, 1); });
        ASSERT_GE(grown, 0) << "the peak of the process cannot be read";
        EXPECT_LT(grown, 6 * length);
    }
}

// The bound is on what a page shows, not on how long its content is: a drawing of many megabytes
// of paths with a few words is read.
TEST(HostileFiles, ALongDrawingIsRead)
{
    QByteArray content;
    for (int i = 0; content.size() < 3 * PdfPage::maxCharacters; ++i)
        content += QByteArray::number(i % 200) + " 10 m 10 " + QByteArray::number(i % 190) + " l S\n";
    content += "BT /F1 12 Tf 20 100 Td (Drawn) Tj ET\n";
    for (int i = 0; content.size() < 6 * PdfPage::maxCharacters; ++i)
        content += QByteArray::number(i % 200) + " 20 m 30 " + QByteArray::number(i % 190) + " l S\n";
    const PdfDocument document = PdfDocument::fromBytes(makePdf({content}));
    EXPECT_EQ(document.page(0).text().string(), "Drawn");
}

// The engine makes the appearance of a squiggle from its quadrilaterals as the page loads; one
// whose quadrilaterals have no height asks it for gigabytes. That annotation is left undrawn: the
// page still loads, reads and draws, and the memory it takes stays under a gigabyte (a few hundred
// megabytes under the address sanitizer, which keeps what is freed for a while).
TEST(HostileFiles, AnAnnotationWhoseAppearanceWouldTakeGigabytesIsLeftUndrawn)
{
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [5 0 R]"
        " /Resources << /Font << /F1 6 0 R >> >> >>",
        "<< /Length 37 >>\nstream\nBT /F1 12 Tf 20 100 Td (Kept) Tj ET\nendstream",
        "<< /Type /Annot /Subtype /Squiggly /Rect [20 90 90 110] /QuadPoints [20 110 90 110 20 110 90 110] >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    const PdfDocument document = PdfDocument::fromBytes(PDFBytes::file(objects));
    const qint64 grown = peakGrowth([&] {
        const PdfPage page = document.page(0);
        EXPECT_EQ(page.text().string().trimmed(), "Kept");
        EXPECT_FALSE(page.render(PdfRenderOptions{}).isNull());
    });
    ASSERT_GE(grown, 0) << "the peak of the process cannot be read";
    EXPECT_LT(grown, qint64(1) << 30);
}
