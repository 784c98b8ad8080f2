// A marked page made into a picture: drawn at 3 pixels per point with its marks black, kept only
// as the JPEG it round-trips through, and given back the text recognition reads on that picture.
#include "Redaction.h"

#include "PageOCR.h"
#include "RedactionChecks.h"
#include "TextLayerRecognition.h"
#include "TextLayerWriter.h"

#include <Pdf/PdfDocument.h>
#include <Pdf/PdfDrawing.h>
#include <Pdf/PdfFailure.h>

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <cmath>

namespace Redaction {

namespace {

constexpr double pixelsPerPoint = 3;
constexpr qint64 maximumPixels = 59'999'999;

// The page at 3 pixels per point, RGB on white, its marks (on the picture, y up) opaque black,
// encoded as JPEG at quality 82; none when it cannot be made. The bitmap lives only in here.
std::optional<QByteArray> markedJpeg(const PdfPage &page, const Shown &where, QSize pixels)
{
    PdfRenderOptions options;
    options.scale = pixelsPerPoint;
    options.region = QRectF(QPointF(0, 0), where.size);
    options.annotations = false;
    QImage bitmap;
    try {
        bitmap = page.render(options);
    } catch (const PdfFailure &) {
        return std::nullopt;
    }
    if (bitmap.size() != pixels)
        return std::nullopt;
    {
        QPainter painter(&bitmap);
        const double h = where.size.height();
        for (const QRectF &m : where.marks)
            painter.fillRect(QRectF(pixelsPerPoint * m.x(), pixelsPerPoint * (h - m.y() - m.height()),
                                    pixelsPerPoint * m.width(), pixelsPerPoint * m.height()),
                             Qt::black);
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(82);
    if (!writer.write(bitmap))
        return std::nullopt;
    return jpeg;
}

// Whether the JPEG decodes to a picture of `pixels`.
bool decodes(const QByteArray &jpeg, QSize pixels)
{
    QBuffer buffer;
    buffer.setData(jpeg);
    QImageReader reader(&buffer, "jpeg");
    return reader.canRead() && reader.size() == pixels;
}

} // namespace

std::optional<QByteArray> sheet(QSizeF size, const QByteArray &jpeg, const QList<TextLayer::Line> &lines)
{
    try {
        PdfDrawing drawing;
        drawing.beginPage(QRectF(QPointF(0, 0), size));
        drawing.drawJpeg(QRectF(QPointF(0, 0), size), jpeg);
        TextLayer::drawLines(drawing, lines, size.height());
        drawing.endPage();
        return drawing.finish();
    } catch (const PdfFailure &) {
        return std::nullopt;
    }
}

std::optional<Picture> picture(const PdfPage &page, const QList<QRectF> &marks)
{
    const Shown where = shown(marks, page);
    const QSize pixels(int(std::round(pixelsPerPoint * where.size.width())), int(std::round(pixelsPerPoint * where.size.height())));
    if (pixels.width() <= 0 || pixels.height() <= 0 || qint64(pixels.width()) * pixels.height() > maximumPixels)
        return std::nullopt;
    const std::optional<QByteArray> jpeg = markedJpeg(page, where, pixels);
    if (!jpeg || !decodes(*jpeg, pixels))
        return std::nullopt;

    // The page is read back from the picture as the copy will show it.
    const std::optional<QByteArray> plain = sheet(where.size, *jpeg, {});
    if (!plain)
        return std::nullopt;
    QList<TextLayer::Line> lines;
    bool read = false;
    try {
        const PdfDocument shown = PdfDocument::fromBytes(*plain);
        const PdfPage sheetPage = shown.page(0);
        // Only this recognition's own reads count: another window's lost page is not this one's.
        PageOCR::Tally tally;
        lines = TextLayer::recognize(sheetPage);
        read = tally.lost() == 0 && tally.unavailable() == 0;
    } catch (const PdfFailure &) {
        return std::nullopt;
    }
    if (read && !lines.isEmpty()) {
        if (const std::optional<QByteArray> withText = sheet(where.size, *jpeg, lines))
            return Picture{*withText, true};
        return Picture{*plain, false};
    }
    return Picture{*plain, read};
}

} // namespace Redaction
