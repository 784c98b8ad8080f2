// The writing half of the text layer: overlay pages of invisible text, the incremental update that
// puts them on a file's pages, the checks of the new file, and make's handling of cancelled and
// empty passes (with a scripted recognizer).

#include "ScriptedRecognizer.h"

#include <TavixPDF/PDFBytes.h>
#include <TavixPDF/PageOCR.h>
#include <TavixPDF/TextLayerPages.h>
#include <TavixPDF/TextLayerWriter.h>

#include <Pdf/PdfDocument.h>
#include <Pdf/PdfDrawing.h>

#include <QFile>
#include <gtest/gtest.h>

namespace {

using TextLayer::Failure;
using TextLayer::Line;

QByteArray fixtureBytes(const char *name)
{
    // A file that cannot be opened is noted as a failure and yields empty bytes, since a function
    // with a result cannot use ASSERT_TRUE.
    QFile file(QStringLiteral(LW_FIXTURES "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// A classic PDF of the given object bodies, numbered from 1; object 1 is the catalog.
QByteArray classic(const QList<QByteArray> &objects, const QByteArray &tail = "\n")
{
    QByteArray pdf = "%PDF-1.7\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is written, because the table has to point at the
        // first digit of its number.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The table starts with the free entry 0, so it has one entry more than there are objects, and
    // /Size below is the same count. Each entry is 20 bytes long: ten digits, five digits, the
    // letter, the blanks between them and a two-byte ending.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    // The tail follows %%EOF directly, so a caller can choose how the file ends: with a line feed,
    // a carriage return or nothing.
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF" + tail;
    return pdf;
}

QByteArray stream(const QByteArray &data)
{
    // /Length counts the data alone; the line break before endstream is not part of it.
    return "<< /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// An overlay of one page with the given page entries; object 4 is a content stream, 5 a font.
QByteArray overlayWith(const QByteArray &pageEntries, const QByteArray &font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
{
    // Text mode 3 neither fills nor strokes, so the word can be extracted but is not drawn.
    // Objects 4 and 5 are in the file whether or not the page entries refer to them, which lets a
    // case leave them out or misuse them.
    return classic({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + pageEntries + " >>",
                    stream("3 Tr BT /F1 12 Tf 72 700 Td (hidden) Tj ET"), font});
}

// The overlay that append accepts; the refusal cases differ from it in one point each.
const QByteArray goodOverlay = overlayWith("/Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >>");

// A base of one page with the given page entries; objects 4 and 5 are content streams, 6 a
// shared resource dictionary.
QByteArray baseWith(const QByteArray &pageEntries, const QByteArray &pagesEntries = {}, const QByteArray &tail = "\n")
{
    // Entries for the page tree node are there to test inheritance, as with /Resources that the
    // page itself lacks. Object 6 already uses the first two names append would choose, but counts
    // only when something refers to it.
    return classic({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 " + pagesEntries + " >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + pageEntries + " >>",
                    stream("0 0 1 rg 10 10 50 50 re f"), stream("1 0 0 rg 100 100 50 50 re f"),
                    "<< /XObject << /TavixOCR 4 0 R /TavixOCR1 5 0 R >> >>"},
                   tail);
}

std::optional<Failure> failureOf(const std::function<void()> &body)
{
    // Only the text layer's own failure is caught. A failure of another type, such as
    // PDFBytes::Failure, goes on to the test and fails it. A body that throws nothing gives no
    // value, which is unequal to every expected failure.
    try {
        body();
    } catch (const Failure &failure) {
        return failure;
    }
    return std::nullopt;
}

Failure shape(const char *what)
{
    // Failures of shape carry -1 instead of a page number, and the words given here are compared
    // too.
    return Failure{Failure::Kind::overlayShape, -1, QString::fromUtf8(what)};
}

QList<int> contentNumbers(const PdfPage &page)
{
    // The numbers show both which streams the page uses and their order, which is the order in
    // which they are run.
    QList<int> numbers;
    const PdfObject contents = page.dictionary().value("Contents");
    for (int i = 0; i < contents.count(); ++i)
        numbers.append(contents.at(i).objectNumber());
    return numbers;
}

TEST(TextLayerAppend, WrapsThePageContentAndDrawsTheFormAfterIt)
{
    // The earlier streams have to stay in their order between the two new ones: [5 4] becomes a
    // new stream, 5, 4 and another new stream.
    const struct {
        const char *name;
        QByteArray page;
        QList<int> earlier;
    } cases[] = {
        {"one stream", "/Contents 4 0 R", {4}},
        {"no content", "", {}},
        {"an array of streams", "/Contents [5 0 R 4 0 R]", {5, 4}},
        {"a reference to an array", "/Contents 7 0 R", {4, 5}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray base = baseWith(c.page);
        // baseWith stops at object 6, so this case builds its own file with object 7, the array
        // that /Contents refers to.
        if (c.page.contains("7 0 R"))
            base = classic({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 7 0 R >>",
                            stream("0 0 1 rg 10 10 50 50 re f"), stream("1 0 0 rg 100 100 50 50 re f"), "<< >>", "[4 0 R 5 0 R]"});
        const QByteArray data = TextLayer::append(goodOverlay, base, {{0, 0}});
        ASSERT_TRUE(data.startsWith(base));
        const PdfDocument written = PdfDocument::fromBytes(data);
        // Had the engine needed to rebuild the table, the offsets written by append would be
        // wrong, even if the page still looked right.
        EXPECT_FALSE(written.wasRepaired());
        const PdfPage page = written.page(0);
        const QList<int> numbers = contentNumbers(page);
        ASSERT_EQ(numbers.size(), c.earlier.size() + 2);
        EXPECT_EQ(numbers.mid(1, c.earlier.size()), c.earlier);
        const PdfObject contents = page.dictionary().value("Contents");
        // The old content runs between q and Q, so whatever it does to the matrix, colours or clip
        // is undone before the form is drawn. The closing stream begins with a line break to keep
        // its Q apart from the last word of the content before it.
        EXPECT_EQ(contents.at(0).streamData(), "q\n");
        EXPECT_EQ(contents.at(int(numbers.size()) - 1).streamData(), "\nQ\nq /TavixOCR Do Q\n");
        // The page had no text before, so the hidden word of the layer is all there is, and it is
        // known as the layer's own.
        EXPECT_TRUE(TextLayer::hasOnlyOwnText(page));
        EXPECT_EQ(page.text().string().trimmed(), "hidden");
    }
}

TEST(TextLayerAppend, NamesTheFormPastTakenNamesAndLeavesSharedResourcesAlone)
{
    // The resources (object 6) are inherited from the page tree and already name TavixOCR and TavixOCR1.
    const QByteArray base = baseWith("/Contents 4 0 R", "/Resources 6 0 R");
    const QByteArray data = TextLayer::append(goodOverlay, base, {{0, 0}});
    EXPECT_TRUE(data.contains("\nQ\nq /TavixOCR2 Do Q\n"));
    const PdfDocument written = PdfDocument::fromBytes(data);
    const PdfObject own = written.page(0).dictionary().value("Resources");
    // Writing the new name into object 6 would change every page that shares it, so the page gets
    // a copy of the inherited dictionary with the form added.
    EXPECT_EQ(own.objectNumber(), 0) << "a direct dictionary of the page's own";
    EXPECT_EQ(own.value("XObject").keys(), (QList<QByteArray>{"TavixOCR", "TavixOCR1", "TavixOCR2"}));
    EXPECT_TRUE(own.value("XObject").value("TavixOCR2").value("TavixOCR").toBool());
    EXPECT_EQ(written.object(6).value("XObject").keys().size(), 2) << "the shared dictionary is unchanged";
    // The search starts behind the base, which has its own object 6; a hit would mean that the
    // update writes the shared dictionary anew.
    EXPECT_EQ(data.indexOf("\n6 0 obj", base.size()), -1);
}

TEST(TextLayerAppend, WritesTheUpdateInItsFixedLayout)
{
    // Base objects 1-6 (/Size 7): the copied font is 7, the form 8, the two small streams 9 and 10,
    // the rewritten page keeps 3. One piece of the table lists 3 to 10, objects 4 to 6 where the
    // base has them.
    for (const QByteArray &tail : {QByteArray("\n"), QByteArray(""), QByteArray("\r")}) {
        SCOPED_TRACE(tail.toStdString());
        const QByteArray base = baseWith("/Contents 4 0 R", {}, tail);
        const QByteArray data = TextLayer::append(goodOverlay, base, {{0, 0}});
        ASSERT_TRUE(data.startsWith(base));
        const QByteArray update = data.mid(base.size());
        // An object has to start on a new line. A base that ends in a line feed or carriage return
        // already provides that; one ending right after %%EOF gets a line break first.
        EXPECT_TRUE(update.startsWith(tail.isEmpty() ? "\n7 0 obj\n" : "7 0 obj\n"));
        EXPECT_TRUE(update.contains("7 0 obj\n<</Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n"));
        // The form takes over the overlay page: its media box becomes /BBox, its resources now
        // name the copied font 7 instead of 5, and 42 is the length of the hidden text stream.
        EXPECT_TRUE(update.contains("8 0 obj\n<</Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources <</Font <<"
                                    "/F1 7 0 R >> >> /TavixOCR true /Length 42 >>\nstream\n3 Tr BT"));
        // The data is "q" and a line break, so /Length is 2, and the break before endstream shows
        // up as an empty line.
        EXPECT_TRUE(update.contains("9 0 obj\n<</Length 2 >>\nstream\nq\n\nendstream\nendobj\n"));
        const qsizetype xref = update.indexOf("xref\n");
        ASSERT_GT(xref, 0);
        const QList<QByteArray> lines = update.mid(xref).split('\n');
        ASSERT_GE(lines.size(), 9);
        EXPECT_EQ(lines[1], "3 8");
        const PDFBytes::Document old(base);
        // Objects 4 to 6 are not written again but lie inside the range, so their entries have to
        // repeat the offsets of the base.
        for (qint64 number : {4, 5, 6})
            EXPECT_EQ(lines[number - 1].left(10).toLongLong(), old.offsets().at(number).offset) << number;
        EXPECT_EQ(lines[6].left(10).toLongLong(), data.indexOf("7 0 obj\n", base.size()));
        EXPECT_EQ(lines[2].size(), 19) << "20-byte entries ending in CR LF";
        EXPECT_TRUE(lines[2].endsWith(" 00000 n\r"));
        // Searched from the end of the base, as the first "3 0 obj" in the file is the old page.
        const qsizetype pageAt = data.indexOf("3 0 obj\n", base.size());
        EXPECT_EQ(lines[2].left(10).toLongLong(), pageAt);
        // /Size is the highest number, 10, plus one. /Prev leads to the table of the base, without
        // which the objects not listed here could not be found.
        EXPECT_TRUE(update.contains("trailer\n<</Size 11 /Root 1 0 R /Prev " +
                                    QByteArray::number(*PDFBytes::Document::lastStartxref(base)) + " >>\nstartxref\n"));
        EXPECT_TRUE(update.endsWith("\n%%EOF\n"));
        EXPECT_FALSE(PdfDocument::fromBytes(data).wasRepaired());
    }
}

TEST(TextLayerAppend, CopiesEachOverlayObjectOnce)
{
    // Two pages share the resources in object 7, and the font refers to itself. A copy that did
    // not remember what it had copied would write the font twice or never come to an end.
    const QByteArray overlay = classic({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources 7 0 R >>",
                                        stream("BT /F1 9 Tf (a) Tj ET"), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Self 5 0 R >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 8 0 R /Resources 7 0 R >>",
                                        "<< /Font << /F1 5 0 R >> >>", stream("BT /F1 9 Tf (b) Tj ET")});
    // The base ends at object 4, so the first copied object becomes 5. The font happens to have
    // that number in the overlay too, and its reference to itself reads the same after copying.
    const QByteArray base = classic({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
                                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"});
    // Overlay page 0 goes on base page 1 and overlay page 1 on base page 0; base page 0 comes first.
    const QByteArray data = TextLayer::append(overlay, base, {{0, 1}, {1, 0}});
    const QByteArray update = data.mid(base.size());
    // Counted in the update alone, where the only font is the copied one.
    EXPECT_EQ(update.count("/BaseFont /Helvetica"), 1) << "a font that refers to itself is copied once";
    EXPECT_TRUE(update.startsWith("5 0 obj\n<</Type /Font /Subtype /Type1 /BaseFont /Helvetica /Self 5 0 R >>"));
    const PdfDocument written = PdfDocument::fromBytes(data);
    // Each pair of the map is overlay page, then base page, so the text of overlay page 1 has to
    // turn up on base page 0.
    EXPECT_EQ(written.page(0).text().string().trimmed(), "b");
    EXPECT_EQ(written.page(1).text().string().trimmed(), "a");
}

TEST(TextLayerAppend, RefusesOverlaysAndPagesOfAnotherShape)
{
    const QByteArray base = baseWith("/Contents 4 0 R");
    // Copying follows references. A font that leads to a page or to the catalog would pull the
    // overlay's page tree into the file, so append has to refuse it.
    const QByteArray fontWithPage = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Up 3 0 R >>";
    const QByteArray fontWithCatalog = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Up 1 0 R >>";
    // Apart from the map, the cases spoil either the overlay or the base. The overlay page needs
    // exactly one content stream given by reference or array; the base page may have none or
    // several, but /Contents must not be a number or a dictionary without a stream.
    const struct {
        const char *name;
        QByteArray overlay;
        QByteArray base;
        TextLayer::PageMap map;
        Failure failure;
    } cases[] = {
        {"overlay page missing", goodOverlay, base, {{1, 0}}, shape("page")},
        {"base page missing", goodOverlay, base, {{0, 3}}, shape("page")},
        {"no contents", overlayWith("/Resources << >>"), base, {{0, 0}}, shape("no content stream")},
        {"direct contents", overlayWith("/Contents 7"), base, {{0, 0}}, shape("no content stream")},
        {"two streams", overlayWith("/Contents [4 0 R 4 0 R]"), base, {{0, 0}}, shape("2 content streams")},
        {"no streams", overlayWith("/Contents []"), base, {{0, 0}}, shape("0 content streams")},
        {"contents without a stream", overlayWith("/Contents 5 0 R"), base, {{0, 0}}, shape("contents")},
        {"a font reaching a page", overlayWith("/Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >>", fontWithPage), base, {{0, 0}},
         shape("a font refers to a Page")},
        {"a font reaching the catalog", overlayWith("/Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >>", fontWithCatalog), base,
         {{0, 0}}, shape("a font refers to a Catalog")},
        {"base contents a number", goodOverlay, baseWith("/Contents 12"), {{0, 0}}, shape("page contents")},
        {"base contents a dictionary", goodOverlay, baseWith("/Contents 6 0 R"), {{0, 0}}, shape("page contents")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The whole failure is compared, with its words, so a case refused for another reason than
        // its own does not pass.
        EXPECT_EQ(failureOf([&] { TextLayer::append(c.overlay, c.base, c.map); }), c.failure);
    }

    // The syntax layer's own refusals pass through unchanged.
    const QByteArray updated = TextLayer::append(goodOverlay, base, {{0, 0}});
    // Caught here by hand because failureOf knows only the text layer's failure, and this one has
    // another type.
    try {
        TextLayer::append(goodOverlay, updated, {{0, 0}});
        ADD_FAILURE() << "a file with an update was taken";
    } catch (const PDFBytes::Failure &failure) {
        EXPECT_EQ(failure.kind, PDFBytes::Failure::Kind::HasEarlierUpdate);
    }
}

// Where the engine finds `text` on a written page, in display space from the top left.
QRectF shownAt(const PdfPage &page, const QString &text)
{
    const PdfPageText pageText = page.text();
    const qsizetype at = pageText.string().indexOf(text);
    // A null rectangle stands for text that was not found; the caller has to test for it before
    // comparing edges.
    if (at < 0)
        return {};
    return page.geometry().mapRect(pageText.bounds({int(at), int(text.size())}), PdfSpace::user, PdfSpace::displayDown);
}

TEST(TextLayerOverlay, PutsEachLineInvisiblyOverItsBoxInDisplaySpace)
{
    // One page is shown as it is stored, the other is turned, so the same boxes also test the way
    // from display space back to user space.
    for (const char *name : {"scan.pdf", "rotated.pdf"}) {
        SCOPED_TRACE(name);
        const QByteArray base = fixtureBytes(name);
        const PdfDocument document = PdfDocument::fromBytes(base);
        const PdfPage page = document.page(0);
        // Boxes a little wider than the text set at their size, as recognition measures them.
        QList<Line> lines{{"Invisible words over the picture", {100, 200, 0, 20}, 16}, {"Tiny", {300, 400, 0, 6}, 6}};
        // The boxes are written with no width and get it here: 6% more than the text needs at its
        // size.
        for (Line &line : lines)
            line.box.width = 1.06 * PdfDrawing::textWidth(line.text, line.fontSize);
        const auto overlay = TextLayer::overlay({{page, lines}});
        ASSERT_TRUE(overlay);
        const QByteArray data = TextLayer::append(*overlay, base, {{0, 0}});
        // Throws when the new file is not as it should be, which ends the test.
        TextLayer::verify(data, base, {0});

        const PdfPage written = PdfDocument::fromBytes(data).page(0);
        for (const Line &line : lines) {
            SCOPED_TRACE(line.text.toStdString());
            const QRectF shown = shownAt(written, line.text);
            ASSERT_FALSE(shown.isNull());
            EXPECT_NEAR(shown.left(), line.box.x, 0.5);
            // Text left at its own width would end 0.06 / 1.06 = 5.7% short of the edge. In a box
            // of 200 points that is 11.3 points where 10.5 are allowed, so a long line passes only
            // if it was spread.
            EXPECT_NEAR(shown.right(), line.box.x + line.box.width, 0.05 * line.box.width + 0.5) << "spread over the box";
            EXPECT_NEAR(shown.center().y(), line.box.y + line.box.height / 2, 0.25 * line.box.height);
        }
        PdfRenderOptions options;
        options.scale = 1.5;
        EXPECT_EQ(written.render(options), page.render(options)) << "the text draws nothing";
        // The rotated page has text of its own besides the layer, so only the scan can count as a
        // picture with nothing but the layer.
        if (QByteArray(name) == "scan.pdf") {
            EXPECT_EQ(TextLayer::pictureText(written).kind, TextLayer::PictureText::Kind::ownLayer);
        }
    }
}

TEST(TextLayerOverlay, SpreadsCharactersOverTheBoxAndSkipsLinesWithNothingToShow)
{
    const PdfPage page = PdfDocument::fromBytes(fixtureBytes("scan.pdf")).page(0);
    const double wide = 50 - PdfDrawing::textWidth("W", 12);
    // The room left over is shared among the gaps between characters: four characters have three
    // gaps. A single character has no gap, so the whole rest goes to it.
    const double spread = (90 - PdfDrawing::textWidth("ab c", 10)) / 3;
    const double han = 30 - PdfDrawing::textWidth(QString::fromUtf8("\u4e2d"), 10);
    // Five lines go in and three come out: the one without text and the one without width have
    // nothing to set or no room to set it in.
    const auto overlay = TextLayer::overlay({{page,
                                              {{"W", {10, 10, 50, 12}, 12},
                                               {"ab c", {10, 40, 90, 10}, 10},
                                               {"", {10, 60, 50, 10}, 10},
                                               {"no width", {10, 80, 0, 10}, 10},
                                               {QString::fromUtf8("\u4e2d"), {10, 100, 30, 10}, 10}}}});
    ASSERT_TRUE(overlay);
    const PdfDocument document = PdfDocument::fromBytes(*overlay);
    ASSERT_EQ(document.pageCount(), 1);
    const QByteArray content = document.page(0).dictionary().value("Contents").streamData();
    EXPECT_EQ(content.count(" Tj"), 3) << content.toStdString();
    QList<double> spacings;
    // Each line that is set has its own spacing operator; cutting the last three characters, the
    // blank and Tc, leaves the number.
    for (const QByteArray &line : content.split('\n'))
        if (line.endsWith(" Tc"))
            spacings.append(line.chopped(3).toDouble());
    ASSERT_EQ(spacings.size(), 3);
    EXPECT_NEAR(spacings[0], wide, 1e-3) << "one character takes the whole rest";
    EXPECT_NEAR(spacings[1], spread, 1e-3);
    EXPECT_NEAR(spacings[2], han, 1e-3) << "a character outside WinAnsi is set too";
    EXPECT_TRUE(content.contains("3 Tr"));
    // The overlay page is as large as the page it was made for.
    EXPECT_EQ(document.page(0).mediaBox(), QRectF(0, 0, 612, 792));
}

// A later update on top of `data` that replaces or adds the given objects.
QByteArray updated(const QByteArray &data, const QList<std::pair<qint64, QByteArray>> &objects)
{
    QByteArray out = data;
    QList<std::pair<qint64, qint64>> offsets;
    // Each offset is noted before its object is added. A number that the file already has is
    // replaced, because the newest table is looked up first.
    for (const auto &[number, body] : objects) {
        offsets.append({number, out.size()});
        out += QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n";
    // Each object gets a piece of the table for itself, so the numbers need not be consecutive or
    // sorted.
    for (const auto &[number, offset] : offsets)
        out += QByteArray::number(number) + " 1\n" + QByteArray::number(offset).rightJustified(10, '0') + " 00000 n\r\n";
    // The root is read from scan-pages.pdf, so only data built on that fixture can be passed in.
    // /Size 1000 leaves room for new numbers such as 900, and /Prev ties this table to the last
    // one of the data.
    const PDFBytes::Document base(fixtureBytes("scan-pages.pdf"));
    out += "trailer\n<< /Size 1000 /Root " + PDFBytes::bytes(*base.trailer().get("Root")) + " /Prev " +
           QByteArray::number(*PDFBytes::Document::lastStartxref(data)) + " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// Scripted recognition of scan-pages.pdf: one line on every full page picture that has ink.
ScriptedRecognizer::Script inkedPagesHaveALine()
{
    // The picture alone decides the answer, so the script works whatever page is asked for and in
    // whatever order.
    return [](const QImage &image) {
        Ocr::Recognition r{Ocr::Recognition::Status::recognized, {}};
        // The whole page at 200 pixels per inch: 612 × 792 points make 1700 × 2200, and 595 × 842
        // make 1653 × 2339. Other pictures are parts of a page and get no line, so a page never
        // has the line twice.
        const bool full = image.size() == QSize(1700, 2200) || image.size() == QSize(1653, 2339);
        bool ink = false;
        // One byte for each pixel, as the loop below reads the rows by column. It looks at every
        // fourth pixel of every fourth row and stops at the first one darker than 128.
        const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
        for (int y = 0; y < grey.height() && !ink; y += 4)
            for (int x = 0; x < grey.width() && !ink; x += 4)
                ink = grey.constScanLine(y)[x] < 128;
        if (full && ink)
            r.lines.append(lineAt(QStringLiteral("scripted line"), QRectF(200, 300, 270, 50), image.size()));
        return r;
    };
}

TEST(TextLayerMake, WritesRecognisedPagesAndListsEmptyOnes)
{
    PageOCR::resetForTesting(nullptr, following(inkedPagesHaveALine()));
    const QByteArray base = fixtureBytes("scan-pages.pdf");
    QList<int> progress;
    // The pages are asked for from last to first.
    const auto result = TextLayer::make(base, {2, 1, 0}, [&](int k) {
        progress.append(k);
        return true;
    });
    ASSERT_TRUE(result);
    // Progress counts places in the list, not pages, and the blank page counts as well.
    EXPECT_EQ(progress, (QList<int>{1, 2, 3}));
    // The result lists pages in rising order, not in the order asked.
    EXPECT_EQ(result->recognized, (QList<int>{0, 2}));
    EXPECT_EQ(result->empty, QList<int>{1});
    EXPECT_TRUE(result->data.startsWith(base));
    const PdfDocument written = PdfDocument::fromBytes(result->data);
    EXPECT_TRUE(written.page(1).text().string().trimmed().isEmpty());
    for (int p : {0, 2})
        EXPECT_EQ(written.page(p).text().string().trimmed(), "scripted line");
}

TEST(TextLayerMake, CancelledOrEmptyPassesWriteNothing)
{
    const QByteArray base = fixtureBytes("scan-pages.pdf");
    PageOCR::resetForTesting(nullptr, following(inkedPagesHaveALine()));
    int calls = 0;
    // The first report is answered with true and the second with false, so page 2 is never read
    // and page 0, though recognised, is not written.
    EXPECT_FALSE(TextLayer::make(base, {0, 1, 2}, [&](int k) {
        ++calls;
        return k < 2;
    })) << "cancelled after the second page, with the first already recognised";
    EXPECT_EQ(calls, 2);

    PageOCR::resetForTesting(nullptr, following([](const QImage &) { return Ocr::Recognition{Ocr::Recognition::Status::recognized, {}}; }));
    const auto result = TextLayer::make(base, {0, 1, 2}, [](int) { return true; });
    ASSERT_TRUE(result);
    // When no page has text the base comes back unchanged, without an update that would add
    // nothing.
    EXPECT_EQ(result->data, base);
    EXPECT_TRUE(result->recognized.isEmpty());
    EXPECT_EQ(result->empty, (QList<int>{0, 1, 2}));

    // Bytes that are no PDF are refused with an exception, unlike a cancelled pass, which returns
    // no value.
    EXPECT_EQ(failureOf([] { TextLayer::make("not a pdf", {0}, [](int) { return true; }); }), (Failure{Failure::Kind::unreadable, -1, {}}));
}

TEST(TextLayerVerify, RefusesWhatIsNotTheWrittenLayer)
{
    PageOCR::resetForTesting(nullptr, following(inkedPagesHaveALine()));
    const QByteArray base = fixtureBytes("scan-pages.pdf");
    // Only pages 0 and 2 get the layer; page 1 stays without one for a case below.
    const auto result = TextLayer::make(base, {0, 2}, [](int) { return true; });
    ASSERT_TRUE(result);
    const QByteArray data = result->data;
    EXPECT_NO_THROW(TextLayer::verify(data, base, {0, 2}));

    const PDFBytes::Document parsed(base);
    const QList<PDFBytes::Page> pages = parsed.pages();
    // The changed pages are built from the dictionaries of the base, which lack the layer. The
    // note case thus also takes the text off page 0, and the expected annotationsChanged shows
    // that annotations are compared before text is looked for.
    PDFBytes::Dict noted = pages[0].dict;
    noted.set("Annots", PDFBytes::Value::list({PDFBytes::Value::reference(900, 0)}));
    // Page 2 without its notes. The case asks only about page 0 and still has to fail on page 2,
    // so the comparison of annotations reaches beyond the pages asked for.
    PDFBytes::Dict bare = pages[2].dict;
    bare.set("Annots", std::nullopt);
    // The page tree node above page 0, cut down to that single page. /Kids and /Count are changed
    // together so that the tree still agrees with itself and only the number of pages differs.
    PDFBytes::Dict tree = *parsed.object(pages[0].dict.get("Parent")->ref()->number).value.dict();
    tree.set("Kids", PDFBytes::Value::list({PDFBytes::Value::reference(pages[0].number, 0)}));
    tree.set("Count", PDFBytes::Value::number("1"));
    const qint64 treeNumber = pages[0].dict.get("Parent")->ref()->number;

    // The base alone is refused too: a layered file has to start with the base and go on after it.
    // The file cut short still begins with the whole base, so it fails later, as unreadable. A
    // page beyond the end is reported as having no text.
    const struct {
        const char *name;
        QByteArray data;
        QList<int> pages;
        Failure failure;
    } cases[] = {
        {"the base itself", base, {0}, {Failure::Kind::notAPrefix, -1, {}}},
        {"cut inside the base", data.left(base.size() - 1), {0}, {Failure::Kind::notAPrefix, -1, {}}},
        {"another file", fixtureBytes("scan.pdf") + data, {0}, {Failure::Kind::notAPrefix, -1, {}}},
        {"cut short", data.left(data.size() - 40), {0}, {Failure::Kind::unreadable, -1, {}}},
        {"a note added",
         updated(data, {{900, "<< /Type /Annot /Subtype /Text /Rect [0 0 20 20] >>"}, {pages[0].number, PDFBytes::bytes(PDFBytes::Value::dictionary(noted))}}),
         {0},
         {Failure::Kind::annotationsChanged, 0, {}}},
        {"a note removed", updated(data, {{pages[2].number, PDFBytes::bytes(PDFBytes::Value::dictionary(bare))}}), {0}, {Failure::Kind::annotationsChanged, 2, {}}},
        {"pages dropped", updated(data, {{treeNumber, PDFBytes::bytes(PDFBytes::Value::dictionary(tree))}}), {0}, {Failure::Kind::pageCountChanged, -1, {}}},
        {"a page without the layer", data, {0, 1}, {Failure::Kind::noText, 1, {}}},
        {"a page beyond the end", data, {3}, {Failure::Kind::noText, 3, {}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The page number is part of the comparison, so each case also checks that the failure
        // names the right page, or -1 when it concerns the whole file.
        EXPECT_EQ(failureOf([&] { TextLayer::verify(c.data, base, c.pages); }), c.failure);
    }
}

} // namespace
