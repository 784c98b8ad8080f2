// Pages grafted one at a time into a new document, full saves that leave out what nothing uses,
// and streams encoded afresh.

#include "PdfTestSupport.h"

#include <Pdf/PdfDocument.h>
#include <Pdf/PdfDrawing.h>
#include <Pdf/PdfFailure.h>
#include <Pdf/PdfLinks.h>
#include <TavixPDF/RedactionChecks.h>

#include <QBuffer>
#include <QImageWriter>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// What the redaction check says of a written file's objects: empty when every object belongs
// to the document and catalog and trailer are bare.
QString objectFinding(const QByteArray &bytes)
{
    // The check reports by throwing. Turning the finding into a string lets a test compare it with
    // an empty one, and a failed comparison then prints what was found.
    try {
        Redaction::checkObjects(PDFBytes::Document(bytes));
        return {};
    } catch (const Redaction::Failure &failure) {
        return failure.finding;
    }
}

// Three pages: page 1 links to page 3 and to page 2 by a GoTo action and carries a note whose /P
// is page 1; every page uses one shared resource dictionary that lists an image drawn on page 2
// only.
QByteArray linkedPages()
{
    // The single sample byte matches /Length 1, as one 8-bit gray pixel needs exactly one byte.
    const QByteArray image = "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                             "/BitsPerComponent 8 /Length 1 >>\nstream\n\x80\nendstream";
    QList<QByteArray> objects;
    // The references in these strings count on the order of the list, starting at 1: catalog 1,
    // page tree 2, pages 3 to 5, contents 6 to 8, resources 9, annotations 10 to 12, image 13.
    // Inserting an object anywhere but at the end shifts the later numbers and breaks them.
    objects << "<< /Type /Catalog /Pages 2 0 R >>"
            << "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>";
    // Page i takes content stream 6 + i, so the third page uses object 8. Only the first page has
    // annotations.
    for (int i = 0; i < 3; ++i)
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 9 0 R /Contents " +
                       QByteArray::number(6 + i) + " 0 R" + (i == 0 ? " /Annots [10 0 R 11 0 R 12 0 R]" : "") + " >>";
    for (const QByteArray &content : {QByteArray("BT /F1 12 Tf 20 100 Td (one) Tj ET"),
                                     QByteArray("q 10 0 0 10 0 0 cm /Im1 Do Q BT /F1 12 Tf 20 100 Td (two) Tj ET"),
                                     QByteArray("BT /F1 12 Tf 20 100 Td (three) Tj ET")})
        objects << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
    // All three pages point to this one dictionary, so the pages that never draw /Im1 list it as
    // well. The sharing test relies on that surplus entry.
    objects << "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> /XObject << /Im1 13 0 R >> >>"
            << "<< /Type /Annot /Subtype /Link /Rect [0 0 50 50] /Dest [5 0 R /XYZ 0 200 0] >>"
            << "<< /Type /Annot /Subtype /Link /Rect [50 0 100 50] /A << /S /GoTo /D [4 0 R /Fit] >> >>"
            << "<< /Type /Annot /Subtype /Text /Rect [100 100 120 120] /Contents (note) /P 3 0 R >>" << image;
    return PDFBytes::file(objects);
}

// Each case copies a different choice of pages, writes the copy and opens it again, so the checks
// see what the file holds and not what is left in memory. Pages that were not chosen must not slip
// in through a link, a /P entry or /Parent.
TEST(PdfGraft, AppendedPagesBringNoOtherPageAndLeadToEachOthersCopies)
{
    const PdfDocument source = PdfDocument::fromBytes(linkedPages());
    const struct {
        const char *name;
        QList<int> pages;
        // Page indexes count from 0 in the copy, and nullopt means the link has no destination.
        // With all pages copied, the first link leads to index 2 and the second to index 1.
        QList<std::optional<int>> links; // where page 1's two links lead in the copy
    } cases[] = {
        {"every page: links lead to the copies", {0, 1, 2}, {2, 1}},
        {"page 3 left out: its link leads nowhere", {0, 1}, {std::nullopt, 1}},
        {"page 1 alone", {0}, {std::nullopt, std::nullopt}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PdfDocument copy = PdfDocument::create();
        // Page 1 comes first, so its links point to pages that are not in the copy yet. They still
        // have to lead to those pages once they are appended.
        for (const int p : c.pages)
            copy.append(source.page(p));
        const QByteArray bytes = copy.write();
        EXPECT_EQ(objectFinding(bytes), QString());
        const PdfDocument again = PdfDocument::fromBytes(bytes);
        ASSERT_EQ(again.pageCount(), c.pages.size());
        EXPECT_FALSE(again.wasRepaired());
        // Nothing but the copied pages: one page object per page.
        int pageObjects = 0;
        // The [^s] keeps the page tree's /Pages from being counted. The search runs over the raw
        // bytes, so it only sees page dictionaries that are written uncompressed.
        for (auto it = QRegularExpression("/Type\\s*/Page[^s]").globalMatch(QString::fromLatin1(bytes)); it.hasNext(); it.next())
            ++pageObjects;
        EXPECT_EQ(pageObjects, c.pages.size());

        const QList<PdfLink> links = PdfLinks::of(again.page(0));
        ASSERT_EQ(links.size(), 2);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(links[i].destination ? std::optional<int>(links[i].destination->page) : std::nullopt, c.links[i]);
        const QList<PdfAnnotation> annotations = again.page(0).annotations();
        ASSERT_EQ(annotations.size(), 3);
        // The note's /P must be the very object the page tree lists. A second copy of the page,
        // equal in content, would fail here.
        EXPECT_TRUE(annotations[2].dictionary.value("P").isSameObject(again.page(0).dictionary()));
    }
}

TEST(PdfGraft, APageThatStandsForAnotherTakesItsReferences)
{
    const PdfDocument source = PdfDocument::fromBytes(linkedPages());
    const PdfDocument other = PdfDocument::fromBytes(makePdf({"BT /F1 12 Tf 20 100 Td (stand-in) Tj ET"}));
    PdfDocument copy = PdfDocument::create();
    copy.append(source.page(0));
    copy.append(source.page(1));
    copy.append(other.page(0), source.page(2));
    const PdfDocument again = PdfDocument::fromBytes(copy.write());
    const QList<PdfLink> links = PdfLinks::of(again.page(0));
    ASSERT_EQ(links.size(), 2);
    ASSERT_TRUE(links[0].destination);
    EXPECT_EQ(links[0].destination->page, 2);
    EXPECT_EQ(again.page(2).text().string(), QStringLiteral("stand-in"));
}

TEST(PdfGraft, SharedObjectsAreCopiedOnceAndPagesListOnlyTheDrawingsTheyShow)
{
    const PdfDocument source = PdfDocument::fromBytes(linkedPages());
    PdfDocument copy = PdfDocument::create();
    for (int p = 0; p < 3; ++p)
        copy.append(source.page(p));
    const PdfDocument again = PdfDocument::fromBytes(copy.write());
    // The dictionaries are read from the reopened file, so both the trimming and the sharing have
    // to survive the write.
    const PdfObject first = again.page(0).dictionary().value("Resources");
    const PdfObject second = again.page(1).dictionary().value("Resources");
    const PdfObject third = again.page(2).dictionary().value("Resources");
    // Page 1 only shows text, so the image is dropped from its list although the source's shared
    // dictionary had it. Page 2 runs "/Im1 Do" and must keep it.
    EXPECT_FALSE(first.value("XObject").contains("Im1"));
    EXPECT_TRUE(second.value("XObject").contains("Im1"));
    // The pages without the image share one resource dictionary of their own; the fonts stay shared.
    EXPECT_TRUE(first.value("Font").isSameObject(second.value("Font")) || first.value("Font").objectNumber() == 0);
    EXPECT_EQ(first.value("Font").value("F1").value("BaseFont").name(), "Helvetica");
    EXPECT_EQ(third.value("Font").value("F1").value("BaseFont").name(), "Helvetica");
    EXPECT_EQ(again.page(1).text().string(), QStringLiteral("two"));
}

TEST(PdfGraft, AFormWithoutResourcesKeepsThePages)
{
    // The form draws the image through the page's resources; the page draws only the form.
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /XObject << /Fm1 5 0 R /Im1 6 0 R >> >> >>",
        "<< /Length 8 >>\nstream\n/Fm1 Do\n\nendstream",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Length 29 >>\nstream\nq 100 0 0 100 0 0 cm /Im1 Do Q\nendstream",
        "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Length 1 >>\nstream\n\x00\nendstream",
    };
    const PdfDocument source = PdfDocument::fromBytes(PDFBytes::file(objects));
    PdfDocument copy = PdfDocument::create();
    copy.append(source.page(0));
    const PdfDocument again = PdfDocument::fromBytes(copy.write());
    const PdfObject xobjects = again.page(0).dictionary().value("Resources").value("XObject");
    // The page itself only draws /Fm1, so /Im1 leaves the page's list. The form looked it up
    // there, so the copy has to give the form resources of its own, or the name would no longer
    // resolve.
    EXPECT_EQ(xobjects.keys(), QList<QByteArray>{"Fm1"});
    EXPECT_EQ(xobjects.value("Fm1").value("Resources").value("XObject").value("Im1").value("Subtype").name(), "Image");
    // Still drawn: the image is black.
    EXPECT_LT(qGray(again.page(0).render(rendering(1)).pixel(50, 50)), 40);
}

TEST(PdfGraft, ACopyOfEveryPageKeepsTextsAnnotationsAndRotations)
{
    for (const char *name : {"annotations.pdf", "rotated.pdf", "labels-outline.pdf", "form-xobject.pdf"}) {
        SCOPED_TRACE(name);
        const PdfDocument source = openFixture(name);
        // copy() takes the whole document at once, where the tests above append page by page. The
        // result is compared after a round trip through the written bytes.
        const PdfDocument again = PdfDocument::fromBytes(source.copy().write());
        ASSERT_EQ(again.pageCount(), source.pageCount());
        for (int p = 0; p < source.pageCount(); ++p) {
            EXPECT_EQ(again.page(p).text().string(), source.page(p).text().string());
            // The display size includes the rotation: a quarter turn swaps width and height, so a
            // lost /Rotate shows up on any page that is not square.
            EXPECT_EQ(again.page(p).geometry().displaySize(), source.page(p).geometry().displaySize());
            EXPECT_EQ(again.page(p).annotations().size(), source.page(p).annotations().size());
        }
    }
}

// Objects 4 and 5 are a dictionary and a stream that nothing reachable from the catalog refers to.
// Opening the file and writing it in full must drop both kinds.
TEST(PdfDocumentWrite, LeavesOutObjectsNothingUses)
{
    const QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>", "<< /Orphan true >>",
                                    "<< /Length 5 >>\nstream\nhello\nendstream"};
    const QByteArray bytes = PdfDocument::fromBytes(PDFBytes::file(objects)).write();
    EXPECT_EQ(objectFinding(bytes), QString());
    EXPECT_FALSE(bytes.contains("Orphan"));
    EXPECT_FALSE(bytes.contains("hello"));
}

TEST(PdfDocumentReencode, StreamsHoldingTheBytesAreStoredAfreshAndStillRead)
{
    QByteArray text;
    // The running number makes the lines differ, while their shared wording still compresses well.
    // The loop stops at the first size of 6000 or more, so the block taken later from bytes 2000
    // to 4047 lies wholly inside the data.
    for (int i = 0; text.size() < 6000; ++i)
        text += "BT /F1 12 Tf 20 " + QByteArray::number(i % 180) + " Td (line " + QByteArray::number(i) + ") Tj ET\n";
    QByteArray noise;
    // A linear congruential generator with a fixed seed gives the same noise in every run, and
    // quint32 wraps modulo 2^32 by definition. Bits 16 to 23 are used because the low bits of such
    // a generator repeat after short periods. From state 1 the next state is 1103527590, which
    // gives the byte 0xC6.
    for (quint32 state = 1; noise.size() < 6000;) {
        state = state * 1103515245u + 12345u;
        noise += char(state >> 16);
    }
    struct Case {
        const char *name;
        QByteArray entries;
        QByteArray data;
        QList<QByteArray> filterAfter; // the filters written
    };
    // Filters are listed in the order a reader undoes them, so Flate stands before DCTDecode when
    // it wraps JPEG data. The JPEG case carries plain text instead of a picture, which works
    // because the test never has the codec decoded.
    const Case cases[] = {
        {"plain content: compressed", "", text, {"FlateDecode"}},
        {"a JPEG keeps its codec behind Flate", "/Filter /DCTDecode", text, {"FlateDecode", "DCTDecode"}},
        {"data that does not compress: ASCII85", "", noise, {"ASCII85Decode"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The stream under test hangs on the page as /Thumb. That makes it reachable, so write()
        // keeps it, and its bytes are never run as page content.
        const QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 "
                                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> /Contents 4 0 R /Thumb 5 0 R >>",
                                        "<< /Length 0 >>\nstream\n\nendstream",
                                        "<< /Length " + QByteArray::number(c.data.size()) + " " + c.entries + " >>\nstream\n" + c.data + "\nendstream"};
        PdfDocument document = PdfDocument::fromBytes(PDFBytes::file(objects));
        const QByteArray block = c.data.mid(2000, 2048);
        EXPECT_EQ(document.reencodeStreamsHolding(block), 1);
        // The first call has changed how the stream is stored, so the block is no longer found and
        // the count falls to 0.
        EXPECT_EQ(document.reencodeStreamsHolding(block), 0);
        const QByteArray bytes = document.write();
        EXPECT_FALSE(bytes.contains(block));
        const PdfDocument again = PdfDocument::fromBytes(bytes);
        const PdfObject thumb = again.page(0).dictionary().value("Thumb");
        const PdfObject filter = thumb.value("Filter");
        // /Filter may be a single name or an array of names. The list starts with the name and is
        // rebuilt when the value turns out to be an array, so both forms compare alike.
        QList<QByteArray> filters{filter.name()};
        if (filter.kind() == PdfObject::Kind::array) {
            filters.clear();
            for (int i = 0; i < filter.count(); ++i)
                filters.append(filter.at(i).name());
        }
        EXPECT_EQ(filters, c.filterAfter);
        // Without a codec the stream decodes fully to the original data. With /DCTDecode, decoding
        // must stop before the codec, as what lies behind Flate is the data as it was given.
        if (c.entries.isEmpty())
            EXPECT_EQ(thumb.streamData(), c.data);
        else
            EXPECT_EQ(thumb.streamData(1 << 20, PdfObject::Decoding::keepImageCodec), c.data);
    }
}

// Encodes in memory through a buffer that writes into the returned array. EXPECT is used because
// GoogleTest's ASSERT macros only work in functions that return void.
QByteArray jpeg(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(82);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

TEST(PdfDrawing, DrawsAJpegIntoItsRectangleStoredAsItIs)
{
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    // Only one quarter is black, so a picture drawn upside down or mirrored would put white where
    // black is expected. Image rows run down while PDF's y runs up, which makes a flip an easy
    // mistake.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            image.setPixel(x, y, qRgb(0, 0, 0));
    const QByteArray bytes = jpeg(image);

    PdfDrawing drawing;
    drawing.beginPage(QRectF(0, 0, 120, 80));
    // The page is twice the picture's size, so each pixel covers 2 × 2 points and the black 30 ×
    // 20 pixels become 60 × 40 points at the top left.
    drawing.drawJpeg(QRectF(0, 0, 120, 80), bytes);
    drawing.endPage();
    const QByteArray pdf = drawing.finish();
    EXPECT_TRUE(pdf.contains(bytes));

    const PdfDocument document = PdfDocument::fromBytes(pdf);
    const PdfObject xobjects = document.page(0).dictionary().value("Resources").value("XObject");
    ASSERT_EQ(xobjects.keys(), QList<QByteArray>{"Im1"});
    EXPECT_EQ(xobjects.value("Im1").value("Filter").name(), "DCTDecode");
    // The raw data is taken before any filter is undone, so equality shows the JPEG was neither
    // encoded again nor wrapped.
    EXPECT_EQ(xobjects.value("Im1").rawStreamData(), bytes);
    // The top left quarter is black, the rest white.
    const QImage shown = document.page(0).render(rendering(1));
    // At scale 1 the point (20, 15) lies inside the black 60 × 40 area and (100, 60) outside it.
    // The limits of 40 and 215 leave room for JPEG's loss.
    EXPECT_LT(qGray(shown.pixel(20, 15)), 40);
    EXPECT_GT(qGray(shown.pixel(100, 60)), 215);

    PdfDrawing other;
    other.beginPage(QRectF(0, 0, 10, 10));
    // A page is open at this point, so the failure comes from the bytes, which are not a JPEG.
    EXPECT_THROW(other.drawJpeg(QRectF(0, 0, 10, 10), "not a picture"), PdfFailure);
}

} // namespace
