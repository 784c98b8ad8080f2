// The check's rendering of marks and its search for streams of marked pages.
#include "RedactionSupport.h"
#include "TestSupport.h"

#include <TavixPDF/RedactionChecks.h>
#include <TavixPDF/RedactionContent.h>

#include <Pdf/PdfDocument.h>

#include <gtest/gtest.h>

#include <QPainter>

#include <zlib.h>

#include <algorithm>

using namespace TestRedaction;

namespace {

// The fixtures beside the PDF file layer's own.
QByteArray fixture(const QString &name) { return TestPdf::readFixture("../" + name); }

// One page of `size` points that shows `image` over all of it.
PdfPage picturePage(const QImage &image, QSizeF size)
{
    const QByteArray w = QByteArray::number(size.width()), h = QByteArray::number(size.height());
    const QByteArray content = "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q";
    const QByteArray bytes = PDFBytes::file({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h + "] /Resources << /XObject << /Im0 5 0 R >> >> "
            "/Contents 4 0 R >>",
        stream({}, content),
        flateImage(image),
    });
    return PdfDocument::fromBytes(bytes).page(0);
}

// A white picture of 100 by 100 points at 3 pixels per point with rectangles (points, y up) filled.
PdfPage painted(const QList<std::pair<QRectF, QColor>> &fills)
{
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (const auto &[rect, colour] : fills)
        painter.fillRect(QRectF(3 * rect.x(), 3 * (100 - rect.y() - rect.height()), 3 * rect.width(), 3 * rect.height()),
                         colour);
    painter.end();
    return picturePage(image, QSizeF(100, 100));
}

// zlib data of `count` spaces, made without holding them all.
QByteArray zlibOfSpaces(qsizetype count)
{
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 1), Z_OK);
    const QByteArray spaces(1 << 16, ' ');
    QByteArray out;
    char chunk[1 << 16];
    for (qsizetype left = count; left >= 0;) {
        const qsizetype part = std::min<qsizetype>(left, spaces.size());
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(spaces.constData()));
        z.avail_in = uInt(part);
        left -= part;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = reinterpret_cast<Bytef *>(chunk);
            z.avail_out = sizeof chunk;
            deflate(&z, flush);
            out.append(chunk, qsizetype(sizeof chunk - z.avail_out));
        } while (z.avail_out == 0);
        if (flush == Z_FINISH)
            break;
    }
    deflateEnd(&z);
    return out;
}

QList<int> streamsOf(const PdfPage &page)
{
    QList<int> numbers;
    Redaction::eachStream(page, [&](const PdfObject &stream) { numbers.append(stream.objectNumber()); });
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

} // namespace

TEST(RedactionMarks, ShownWhereTheOriginalDrawsThem)
{
    // rotated.pdf fills [400 500 440 520] in blue; find it in the page as drawn.
    const PdfPage page = PdfDocument::fromBytes(fixture("rotated.pdf")).page(0);
    PdfRenderOptions options;
    options.annotations = false;
    const QImage drawn = page.render(options);
    QRect blue;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor c = drawn.pixelColor(x, y);
            if (c.blue() > 200 && c.red() < 80 && c.green() < 80)
                blue |= QRect(x, y, 1, 1);
        }
    const Redaction::Shown shown = Redaction::shown({QRectF(400, 500, 40, 20)}, page);
    EXPECT_EQ(shown.size, QSizeF(756, 540));
    ASSERT_EQ(shown.marks.size(), 1);
    const QRectF mark = shown.marks.first();
    const QRectF yDown(mark.x(), shown.size.height() - mark.y() - mark.height(), mark.width(), mark.height());
    EXPECT_NEAR(yDown.left(), blue.left(), 1);
    EXPECT_NEAR(yDown.top(), blue.top(), 1);
    EXPECT_NEAR(yDown.right(), blue.right() + 1, 1);
    EXPECT_NEAR(yDown.bottom(), blue.bottom() + 1, 1);
    // A rectangle given upside down lands the same.
    EXPECT_EQ(Redaction::shown({QRectF(440, 520, -40, -20)}, page).marks, shown.marks);
}

TEST(RedactionMarks, RotatedAndCroppedOriginals)
{
    const QByteArray content = "BT /F1 18 Tf 72 700 Td (Turned three quarters) Tj ET";
    const QByteArray turned = PDFBytes::file({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /CropBox [30 40 500 760] /Rotate 270 "
        "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> /Contents 4 0 R >>",
        stream({}, content),
    });
    const QRectF text(70, 695, 200, 25);
    const struct {
        const char *name;
        QByteArray original;
        Redaction::Marks marks;
    } rows[] = {
        {"a quarter turn with an offset crop box", fixture("rotated.pdf"), {{0, {QRectF(400, 500, 40, 20), text}}}},
        {"inherited quarter turn, half turn with a crop box", TestPdf::readFixture("page-tree.pdf"),
         {{0, {text}}, {1, {text, QRectF(100, 100, 30, 30)}}}},
        {"three quarters with a crop box", turned, {{0, {text}}}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(verdict(redactedCopy(row.original, row.marks), row.original, row.marks), "passes");
        // Marks painted 4 pt off their place fail on the first marked page.
        const QString offPlace = QStringLiteral("a mark on page %1 is not solid black").arg(row.marks.begin()->first + 1);
        for (const QPointF shift : {QPointF(4, 0), QPointF(0, -4)}) {
            CopyOptions options;
            options.shift = shift;
            EXPECT_EQ(verdict(redactedCopy(row.original, row.marks, options), row.original, row.marks), offPlace);
        }
    }
}

TEST(RedactionMarks, BlackInsideTheBorderBand)
{
    const QRectF mark(20, 20, 40, 40);
    const QList<QRectF> marks{mark};
    const struct {
        const char *name;
        QList<std::pair<QRectF, QColor>> fills;
        QList<QRectF> rects;
        bool black;
    } rows[] = {
        {"painted exactly", {{mark, Qt::black}}, marks, true},
        {"no rectangles", {}, {}, true},
        {"a white band inside the 2 pixel border", {{mark.adjusted(0.5, 0.5, -0.5, -0.5), Qt::black}}, marks, true},
        {"a white band past the border", {{mark.adjusted(1.5, 0, 0, 0), Qt::black}}, marks, false},
        {"dark grey", {{mark, QColor(48, 48, 48)}}, marks, true},
        {"grey", {{mark, QColor(60, 20, 20)}}, marks, false},
        {"one bright pixel", {{mark, Qt::black}, {QRectF(40, 40, 0.7, 0.7), Qt::white}}, marks, false},
        {"thinner than 1 pt on white", {}, {QRectF(50, 10, 0.8, 60)}, true},
        {"1.6 pt wide on white", {}, {QRectF(50, 10, 1.6, 60)}, false},
        {"partly off the page", {{QRectF(0, 0, 10, 10), Qt::black}}, {QRectF(-10, -10, 20, 20)}, true},
        {"wholly off the page", {}, {QRectF(200, 200, 20, 20)}, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Redaction::black(row.rects, painted(row.fills), QSizeF(100, 100)), row.black);
    }
    EXPECT_FALSE(Redaction::black({}, painted({}), QSizeF(0.2, 100)));
}

TEST(RedactionMarks, BlackOnAPageOfAnotherSize)
{
    // The bitmap keeps the copy page's lower left corner: a mark there is found on a larger page.
    QImage image(600, 600, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter(&image).fillRect(QRect(0, 540, 60, 60), Qt::black);
    const PdfPage page = picturePage(image, QSizeF(200, 200));
    EXPECT_TRUE(Redaction::black({QRectF(0, 0, 20, 20)}, page, QSizeF(100, 100)));
    EXPECT_FALSE(Redaction::black({QRectF(0, 80, 20, 20)}, page, QSizeF(100, 100)));
}

TEST(RedactionStreams, EachStreamOfAPage)
{
    // Page 3 reaches 6 (contents), 7 (an image) with 8 (its soft mask), 9 twice, and 10 at the
    // deepest depth walked; not 11 (one level deeper), not page 4's 12 through /Parent or /Other.
    const auto nested = [](int depth, const QByteArray &inner) {
        return QByteArray(depth, '[') + inner + QByteArray(depth, ']');
    };
    const QByteArray bytes = PDFBytes::file({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 100 100] >>",
        "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Resources << /XObject << /Im0 7 0 R /Im1 9 0 R >> >> "
        "/Again [9 0 R 9 0 R] /Deep " + nested(39, "10 0 R") + " /Deeper " + nested(40, "11 0 R")
            + " /Other 4 0 R /Self 3 0 R >>",
        "<< /Type /Page /Parent 2 0 R /Contents 12 0 R >>",
        "<< /Kind (unused) >>",
        stream({}, "0 0 m"),
        stream("/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 8 0 R", "\x80"),
        stream("/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\xff"),
        stream({}, "nine"),
        stream({}, "ten"),
        stream({}, "eleven"),
        stream({}, "twelve"),
    });
    const PdfDocument document = PdfDocument::fromBytes(bytes);
    EXPECT_EQ(streamsOf(document.page(0)), (QList<int>{6, 7, 8, 9, 10}));
    EXPECT_EQ(streamsOf(document.page(1)), (QList<int>{12}));
}

TEST(RedactionStreams, LeftoversOfMarkedPages)
{
    // Page 1 (marked) draws a JPEG, uses a font that page 2 shares, and carries a short stream.
    QImage photo(24, 16, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixelColor(x, y, QColor(x * 10, y * 15, 128));
    const QByteArray jpeg = jpegBytes(photo);
    const QByteArray imageEntries = "/Type /XObject /Subtype /Image /Width 24 /Height 16 /ColorSpace /DeviceRGB "
                                    "/BitsPerComponent 8";
    const QByteArray fontStream = "a font's stream of more than twenty-four bytes";
    const QByteArray font = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 9 0 R >> >>";
    const QByteArray original = PDFBytes::file({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 200] >>",
        "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Short 10 0 R /Resources " + font + " /XObject << /Im0 7 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Resources " + font + " >> >>",
        stream({}, "q 48 0 0 32 100 20 cm /Im0 Do Q BT /F1 12 Tf 20 100 Td (Page 1) Tj ET"),
        stream({}, "0 0 10 10 re f"),
        stream(imageEntries + " /Filter /DCTDecode", jpeg),
        "<< >>",
        stream({}, fontStream),
        stream({}, "q 48 0 0 32 100 20 cm"),
    });
    const Redaction::Marks marks{{0, {QRectF(15, 95, 60, 20)}}};
    const QByteArray leftover = "a part of a redacted page is still in the copy";
    const struct {
        const char *name;
        QList<QByteArray> extra;
        QByteArray keptPage;
        QString verdict;
    } rows[] = {
        {"nothing of page 1", {}, {}, "passes"},
        {"the shared font's stream", {stream({}, fontStream)}, "/Font 3 0 R", "passes"},
        {"the short stream of page 1", {stream({}, "q 48 0 0 32 100 20 cm")}, "/Short 3 0 R", "passes"},
        {"the image reused", {stream(imageEntries + " /Filter /DCTDecode", jpeg)}, "/Image 3 0 R", leftover},
        {"the image compressed again", {stream(imageEntries + " /Filter [/FlateDecode /DCTDecode]", zlib(jpeg))},
         "/Image 3 0 R", leftover},
        {"the JPEG inside another stream", {stream({}, "head " + jpeg + " tail")}, "/PieceInfo 3 0 R", leftover},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        CopyOptions options;
        options.extra = row.extra;
        options.keptPage = row.keptPage;
        EXPECT_EQ(verdict(redactedCopy(original, marks, options), original, marks), row.verdict);
    }
}

TEST(RedactionStreams, BoundedByTheDecodedLimit)
{
    // A stream of a marked page that inflates past the limit cannot be compared: a refusal.
    const QByteArray bomb = zlibOfSpaces(Redaction::decodedLimit + 1);
    const QByteArray original = PDFBytes::file({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>",
        "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Bomb 5 0 R >>",
        stream({}, "BT /F1 12 Tf 20 100 Td (Page 1) Tj ET"),
        stream("/Filter /FlateDecode", bomb),
    });
    const Redaction::Marks marks{{0, {QRectF(15, 95, 60, 20)}}};
    EXPECT_EQ(verdict(redactedCopy(original, marks), original, marks), "the copy could not be checked (badObject(5))");
}

TEST(RedactionVerify, HostileInputNeverCrashes)
{
    const QByteArray original = TestPdf::pagedFile(2);
    const Redaction::Marks marks{{0, {QRectF(15, 95, 60, 20)}}};
    const QByteArray copy = redactedCopy(original, marks);
    const QByteArray looping = PDFBytes::file({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Pages /Kids [2 0 R] /Parent 2 0 R /Count 1 >>",
    });
    const std::pair<const char *, QByteArray> copies[] = {
        {"empty", ""},
        {"garbage", "%PDF-1.7\n\x01\x02 garbage obj <<"},
        {"truncated", copy.left(copy.size() - 30)},
        {"looping page tree", looping},
    };
    for (const auto &[name, bytes] : copies) {
        SCOPED_TRACE(name);
        EXPECT_NE(verdict(bytes, original, marks), "passes");
    }
    // Originals the engine repairs or cannot open: whatever the verdict, the check ends normally.
    const std::pair<const char *, QByteArray> originals[] = {
        {"damaged", fixture("damaged.pdf")}, {"truncated", fixture("truncated.pdf")}, {"empty", ""}};
    for (const auto &[name, bytes] : originals) {
        SCOPED_TRACE(name);
        verdict(copy, bytes, marks);
    }
    EXPECT_EQ(verdict(copy, "", marks), "the original does not open");
}
