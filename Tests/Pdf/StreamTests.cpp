// Bounded reads of stream data: every filter undone, or all but a last image codec.
#include "PdfTestSupport.h"

#include <Pdf/PdfFailure.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

namespace {

QByteArray zlib(const QByteArray &data) { return qCompress(data).mid(4); }

QByteArray streamObject(const QByteArray &entries, const QByteArray &data)
{
    return "<< /Length " + QByteArray::number(data.size()) + " " + entries + " >>\nstream\n" + data + "\nendstream";
}

} // namespace

TEST(PdfObject, BoundedStreamData)
{
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(QColor(200, 100, 50));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "JPEG", 90));
    const QByteArray imageEntries = "/Type /XObject /Subtype /Image /Width 8 /Height 4 /ColorSpace /DeviceRGB "
                                    "/BitsPerComponent 8 ";
    const QByteArray text = "BT /F1 12 Tf (Bounded) Tj ET";
    const QByteArray pixels = QByteArray(8 * 4 * 3, '\x7f');
    const PdfDocument doc = PdfDocument::fromBytes(makePdf({text}, {}, {}, {
        streamObject("/Filter /FlateDecode", zlib(text)),                      // 5
        streamObject(imageEntries + "/Filter /DCTDecode", jpeg),               // 6
        streamObject(imageEntries + "/Filter [/FlateDecode /DCTDecode]", zlib(jpeg)), // 7
        streamObject(imageEntries + "/Filter /FlateDecode", zlib(pixels)),     // 8
        streamObject(imageEntries + "/Filter [/AHx /JPXDecode]", jpeg.toHex() + ">"), // 9
    }));
    using Decoding = PdfObject::Decoding;
    const struct {
        int object;
        Decoding decoding;
        std::optional<QByteArray> data;
    } rows[] = {
        {4, Decoding::all, text},
        {5, Decoding::all, text},
        {5, Decoding::keepImageCodec, text},
        // A last image codec stays in place, whatever comes before it; other filters are undone.
        {6, Decoding::keepImageCodec, jpeg},
        {7, Decoding::keepImageCodec, jpeg},
        {8, Decoding::keepImageCodec, pixels},
        {9, Decoding::keepImageCodec, jpeg},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.object);
        EXPECT_EQ(doc.object(row.object).streamData(1 << 20, row.decoding), row.data);
    }
    const bool imageCoded[] = {false, false, true, true, false, true};
    for (int object = 4; object <= 9; ++object)
        EXPECT_EQ(doc.object(object).endsInImageCodec(), imageCoded[object - 4]) << object;
    EXPECT_FALSE(doc.catalog().endsInImageCodec());
    // Read whole, DCT data is pixels: as many bytes as the image has samples.
    EXPECT_EQ(doc.object(6).streamData(1 << 20)->size(), 8 * 4 * 3);
    EXPECT_EQ(doc.object(7).streamData(1 << 20), doc.object(6).streamData());

    // The bound: data as long as the limit is read, one byte more is not.
    EXPECT_EQ(doc.object(5).streamData(text.size()), text);
    EXPECT_EQ(doc.object(5).streamData(text.size() - 1), std::nullopt);
    EXPECT_EQ(doc.object(7).streamData(jpeg.size() - 1, Decoding::keepImageCodec), std::nullopt);
    EXPECT_EQ(doc.object(8).streamData(0), std::nullopt);
    EXPECT_THROW(doc.catalog().streamData(100), PdfFailure);
}

TEST(PdfObject, BoundedStreamDataStopsAnInflationBomb)
{
    // 4 MiB of zeros compressed to a few kilobytes: the read stops at its bound.
    const QByteArray zeros(4 << 20, '\0');
    const PdfDocument doc = PdfDocument::fromBytes(makePdf({""}, {}, {}, {
        streamObject("/Filter /FlateDecode", zlib(zeros))}));
    EXPECT_EQ(doc.object(5).streamData(1 << 20), std::nullopt);
    EXPECT_EQ(doc.object(5).streamData(4 << 20)->size(), 4 << 20);
}
