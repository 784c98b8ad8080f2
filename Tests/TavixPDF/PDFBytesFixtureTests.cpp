// The syntax layer on files written by MuPDF, and updates checked by qpdf and MuPDF's tool.
#include "TestSupport.h"

#include <TavixPDF/FormRepairWidgets.h>
#include <TavixPDF/PDFBytesUpdate.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace PDFBytes;
using TestPdf::readFixture;

namespace {

// The update test takes the first page of each file listed here, so each needs at least one page.
const QStringList fixtures = {"text-pages.pdf", "page-tree.pdf", "form-fields.pdf"};

// The tokens of one value, read straight from the bytes: "<<", ">>", "[", "]", each string,
// hex string, name and other token, whatever the spacing around them.
QList<QByteArray> tokensOf(const QByteArray &bytes, qsizetype from, qsizetype *end = nullptr)
{
    Lexer lexer{bytes, from, false};
    QList<QByteArray> tokens;
    // Counts the brackets still open. The loop body runs at least once, so a number or name gives
    // one token, while "[1 [2]]" goes 1, 2, 1, 0 and stops after the outer bracket.
    int open = 0;
    do {
        lexer.skip();
        const qsizetype start = lexer.position;
        const char c = lexer.peek();
        // The two-byte test has to come before the one for a single '<', which would take a
        // dictionary for a hex string. mid() gives a shorter array near the end of the bytes, so
        // the comparison does not read past them.
        if (bytes.mid(start, 2) == "<<" || bytes.mid(start, 2) == ">>") {
            lexer.position += 2;
            open += c == '<' ? 1 : -1;
        } else if (c == '[' || c == ']') {
            lexer.position += 1;
            open += c == '[' ? 1 : -1;
        } else if (c == '(' || c == '<') {
            // The lexer finds the end of the string, as parentheses can nest or be escaped; only
            // the new position is used.
            lexer.value();
        } else {
            // regular() does not move at a delimiter, and '/' is one, so it is stepped over first.
            if (c == '/')
                ++lexer.position;
            lexer.regular();
        }
        // Takes the spelling from the bytes, so 1.0 and 1 would count as different tokens.
        tokens.append(bytes.mid(start, lexer.position - start));
    } while (open > 0);
    if (end)
        *end = lexer.position;
    return tokens;
}

TEST(PDFBytesFixtures, EveryObjectRelexesTokenForTokenAfterWriting)
{
    for (const QString &name : fixtures) {
        const QByteArray bytes = readFixture(name);
        const Document document(bytes);
        // Without this an empty table would let the loop below pass with nothing compared.
        ASSERT_FALSE(document.offsets().empty()) << name.toStdString();
        for (const auto &[number, entry] : document.offsets()) {
            const Object object = document.object(number);
            const QByteArray written = PDFBytes::bytes(object.value);

            // The value as it stands in the file, after "N G obj".
            Lexer header{bytes, entry.offset, false};
            header.integer();
            header.integer();
            header.skip();
            header.regular();
            // Tokens are compared instead of bytes because writing may change the spacing between
            // them.
            EXPECT_EQ(tokensOf(written, 0), tokensOf(bytes, header.position)) << name.toStdString() << " " << number;

            // Reading back what was written must give an equal value, and writing that once more
            // must give the same bytes.
            Lexer again{written, 0, false};
            const Value reread = again.value();
            EXPECT_EQ(reread, object.value);
            EXPECT_EQ(PDFBytes::bytes(reread), written);
        }
    }
}

TEST(PDFBytesFixtures, PagesOfAMuPDFSave)
{
    const Document text(readFixture("text-pages.pdf"));
    const QList<Page> pages = text.pages();
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(pages[1].dict.get("Rotate"), Value::number("90"));
    EXPECT_EQ(pages[2].inherited.get("MediaBox"), TestPdf::parse("[0 0 300 400]"));

    const Document tree(readFixture("page-tree.pdf"));
    const QList<Page> leaves = tree.pages();
    ASSERT_EQ(leaves.size(), 3);
    // The null pointer stands for a page that has no /Rotate, neither its own nor one from a node
    // above it.
    const char *rotations[] = {"90", "180", nullptr};
    const char *boxes[] = {"[0 0 612 792]", "[0 0 612 792]", "[0 0 200 200]"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(leaves[i].inherited.get("Rotate"),
                  rotations[i] ? std::optional(Value::number(rotations[i])) : std::nullopt);
        EXPECT_EQ(leaves[i].inherited.get("MediaBox"), TestPdf::parse(boxes[i]));
        EXPECT_TRUE(leaves[i].inherited.get("Resources")) << i;
    }
}

TEST(PDFBytesFixtures, ContentStreamsTokeniseToTheirEnd)
{
    const Document tree(readFixture("page-tree.pdf"));
    for (const Page &page : tree.pages()) {
        // Expects /Contents to be a single reference; an array of streams would give no ref and
        // stop at the assertion.
        const auto contents = page.dict.get("Contents")->ref();
        ASSERT_TRUE(contents);
        const Object object = tree.object(contents->number);
        ASSERT_TRUE(object.stream);
        Lexer lexer{*object.stream, 0, false};
        QStringList ops;
        // contentToken() gives nothing both at the end of the stream and on a syntax error, so
        // only lexer.failed afterwards tells the two apart.
        while (const auto token = lexer.contentToken())
            if (token->kind == Lexer::ContentToken::Kind::Op)
                ops.append(token->op);
        EXPECT_FALSE(lexer.failed);
        EXPECT_EQ(ops.last(), QStringLiteral("ET"));
        // Holds only for a page with an inline image. The image data and its closing EI are
        // swallowed by the lexer, so the operator after ID is already Q. Reading the data as
        // content would put other operators in between.
        if (ops.contains(QStringLiteral("BI"))) {
            EXPECT_EQ(ops.mid(ops.indexOf(QStringLiteral("BI"))).join(' '), QStringLiteral("BI ID Q BT Tf Td Tj ET"));
        }
    }
}

TEST(PDFBytesFixtures, FormSurvey)
{
    const Document form(readFixture("form-fields.pdf"));
    const QList<FormRepair::Widget> widgets = FormRepair::widgets(form);
    QStringList names;
    for (const FormRepair::Widget &w : widgets)
        names.append(w.name);
    // Widgets are listed, not fields, so a field with two widgets gives its name twice. The dot in
    // "person.name" joins the name of a parent field and that of its child.
    EXPECT_EQ(names, (QStringList{"person.name", "agree", "choice", "choice", "submit"}));
    EXPECT_EQ(widgets[0].type, QStringLiteral("Tx"));
    EXPECT_EQ(widgets[0].rect, (QList<double>{150, 700, 400, 730}));
    // Both widgets of "choice" lead to the same field, which is an object apart from the widget
    // itself.
    EXPECT_EQ(widgets[2].field, widgets[3].field);
    EXPECT_NE(widgets[2].field, widgets[2].number);
    EXPECT_EQ(widgets[2].flags, 49152);
    EXPECT_TRUE(widgets[1].isCheckboxOrRadio());
    EXPECT_TRUE(widgets[4].isPushbutton());
    EXPECT_EQ(FormRepair::states(widgets[1].dict, form), (QStringList{"Yes", "Off"}));
    EXPECT_EQ(FormRepair::states(widgets[3].dict, form), (QStringList{"B", "Off"}));
    EXPECT_EQ(FormRepair::states(widgets[4].dict, form), std::nullopt);
    const auto acro = FormRepair::acroForm(form);
    ASSERT_TRUE(acro);
    // Five widgets but four entries, because the two "choice" widgets hang below one field.
    EXPECT_EQ(acro->dict.get("Fields")->array()->size(), 4);
}

TEST(PDFBytesFixtures, UpdatesPassQpdfAndMuPDFWithoutRepair)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QString &name : fixtures) {
        const QByteArray old = readFixture(name);
        const Document document(old);
        const Page first = document.pages().first();

        // Turn the first page, give it a new annotation object, and add a new /Info.
        Dict page = first.dict;
        page.set("Rotate", Value::number("270"));
        // Object numbers run from 0 to size - 1, so the size is the first free number. With a size
        // of 12 the annotation becomes object 12, and the new size passed to update() is 13.
        const qint64 annotation = document.size();
        page.set("Annots", Value::list({Value::reference(annotation, 0)}));
        Dict note;
        note.set("Type", Value::name("Annot"));
        note.set("Subtype", Value::name("Square"));
        note.set("Rect", TestPdf::parse("[10 10 50 50]"));
        note.set("P", Value::reference(first.number, first.generation));
        const QByteArray result = update(document,
                                         {Written{first.number, first.generation, PDFBytes::bytes(Value::dictionary(page))},
                                          Written{annotation, 0, PDFBytes::bytes(Value::dictionary(note))}},
                                         annotation + 1);
        // An update only appends: the old bytes must stand unchanged at the front, or the offsets
        // in the old table would no longer hold.
        ASSERT_TRUE(result.startsWith(old)) << name.toStdString();

        const QString path = dir.filePath(name);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(result);
        // Closing flushes what QFile still buffers, so the tools below see the whole file.
        out.close();

        const TestPdf::ToolRun check = TestPdf::runTool("qpdf", {"--check", path});
        EXPECT_EQ(check.exitCode, 0) << name.toStdString() << check.out.toStdString() << check.err.toStdString();
        EXPECT_FALSE(check.out.contains("WARNING")) << check.out.toStdString();

        // Asks for the page by its old number, so the new copy has to win over the one in the old
        // part. The /Annots text relies on the spacing that qpdf prints.
        const TestPdf::ToolRun shown = TestPdf::runTool("qpdf", {"--show-object=" + QString::number(first.number), path});
        EXPECT_TRUE(shown.out.contains("/Rotate 270")) << shown.out.toStdString();
        EXPECT_TRUE(shown.out.contains("/Annots [ " + QByteArray::number(annotation) + " 0 R ]")) << shown.out.toStdString();

        // MuPDF says "repairing" on standard error when a table does not hold; cleaning reads every object.
        const TestPdf::ToolRun mupdf = TestPdf::runTool("mutool", {"clean", path, dir.filePath("clean-" + name)});
        EXPECT_EQ(mupdf.exitCode, 0) << name.toStdString();
        // Any output on standard error fails the test, even when the exit code is 0.
        EXPECT_EQ(mupdf.err, QByteArray()) << name.toStdString();
        const TestPdf::ToolRun pages = TestPdf::runTool("mutool", {"pages", path, "1"});
        EXPECT_TRUE(pages.out.contains("<Rotate v=\"270\"")) << pages.out.toStdString();
        EXPECT_EQ(pages.err, QByteArray());
    }
}

} // namespace
