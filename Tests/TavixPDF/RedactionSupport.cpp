#include "RedactionSupport.h"

#include "TestSupport.h"

#include <TavixPDF/PDFBytesFile.h>

#include <Pdf/PdfDocument.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>

namespace TestRedaction {

namespace {

QByteArray number(double value) { return QByteArray::number(value, 'g', 10); }

QByteArray ref(qint64 n) { return QByteArray::number(n) + " 0 R"; }

QByteArray imageEntries(const QImage &image)
{
    return "/Type /XObject /Subtype /Image /Width " + QByteArray::number(image.width()) + " /Height "
        + QByteArray::number(image.height()) + " /ColorSpace /DeviceRGB /BitsPerComponent 8";
}

} // namespace

QImage picture(const PdfPage &page, const QList<QRectF> &marks, QPointF shift)
{
    PdfRenderOptions options;
    options.scale = 3;
    options.annotations = false;
    QImage image = page.render(options);
    QPainter painter(&image);
    const PdfMatrix toImage =
        page.geometry().transform(PdfSpace::user, PdfSpace::displayDown) * PdfMatrix::scaling(3, 3);
    for (const QRectF &mark : marks)
        painter.fillRect(toImage.mapRect(mark.translated(shift)), Qt::black);
    return image;
}

QByteArray stream(const QByteArray &entries, const QByteArray &data)
{
    return "<< /Length " + QByteArray::number(data.size()) + " " + entries + " >>\nstream\n" + data + "\nendstream";
}

QByteArray zlib(const QByteArray &data) { return qCompress(data).mid(4); }

QByteArray jpegBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPEG", 82));
    return bytes;
}

QByteArray jpegImage(const QImage &image) { return stream(imageEntries(image) + " /Filter /DCTDecode", jpegBytes(image)); }

QByteArray flateImage(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QByteArray pixels;
    for (int y = 0; y < rgb.height(); ++y)
        pixels.append(reinterpret_cast<const char *>(rgb.constScanLine(y)), qsizetype(rgb.width()) * 3);
    return stream(imageEntries(image) + " /Filter /FlateDecode", zlib(pixels));
}

QByteArray redactedCopy(const QByteArray &original, const Redaction::Marks &marks, const CopyOptions &options)
{
    const PdfDocument document = PdfDocument::fromBytes(original);
    QList<QByteArray> objects(2);
    objects << options.extra;
    QByteArray kids;
    const QByteArray font = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>";
    for (int i = 0; i < document.pageCount(); ++i) {
        const PdfPage page = document.page(i);
        const QSizeF size = page.geometry().displaySize();
        const QByteArray w = number(size.width()), h = number(size.height());
        const qint64 self = objects.size() + 1;
        kids += ref(self) + " ";
        const QByteArray head = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h + "] /Contents " + ref(self + 1);
        const auto mark = marks.find(i);
        if (mark == marks.end()) {
            objects << head + " /Resources << " + font.chopped(3) + " " + options.keptFonts + " >> " + options.keptResources + " >> " + options.keptPage + " >>";
            objects << stream(options.keptContentEntries, options.keptContent);
            continue;
        }
        const QByteArray xobjects = options.pictureXObjects.isEmpty() ? "/Im0 " + ref(self + 2) : options.pictureXObjects;
        objects << head + " /Resources << /XObject << " + xobjects + " >> " + font + " " + options.pictureResources + " >> "
                + options.picturePage + " >>";
        const QByteArray content = options.pictureContent.isEmpty()
            ? "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q BT 3 Tr /F1 12 Tf 10 10 Td (hidden words) Tj ET"
            : options.pictureContent;
        objects << stream({}, content);
        const QImage image = picture(page, mark->second, options.shift);
        objects << (options.jpeg ? jpegImage(image) : flateImage(image));
    }
    objects[0] = "<< /Type /Catalog /Pages 2 0 R" + options.catalogExtra + " >>";
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(document.pageCount()) + " >>";
    objects << options.info;
    return PDFBytes::file(objects, " /Info " + ref(objects.size()) + options.trailerExtra);
}

QString verdict(const QByteArray &copy, const QByteArray &source, const Redaction::Marks &marks)
{
    try {
        Redaction::verify(copy, source, marks);
    } catch (const Redaction::Failure &failure) {
        EXPECT_EQ(failure.kind, Redaction::Failure::Kind::Leak);
        return failure.finding;
    }
    EXPECT_EQ(TestPdf::qpdfCheckFaults(copy), QString());
    return QStringLiteral("passes");
}

} // namespace TestRedaction
