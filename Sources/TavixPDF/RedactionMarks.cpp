// Step 9 of the check: every mark renders solid black on the copy.
#include "RedactionChecks.h"

#include <Pdf/PdfDocument.h>
#include <Pdf/PdfFailure.h>

#include <QImage>

#include <cmath>
#include <optional>

namespace Redaction {

namespace {

bool solidBlack(const QImage &image, const QRectF &pixels)
{
    for (int y = int(std::ceil(pixels.top())); y < int(std::floor(pixels.bottom())); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = int(std::ceil(pixels.left())); x < int(std::floor(pixels.right())); ++x)
            if (qRed(row[x]) > 48 || qGreen(row[x]) > 48 || qBlue(row[x]) > 48)
                return false;
    }
    return true;
}

} // namespace

Shown shown(const QList<QRectF> &marks, const PdfPage &original)
{
    const PdfPageGeometry geometry = original.geometry();
    Shown result{geometry.displaySize(), {}};
    const PdfMatrix toPicture = geometry.drawingTransform(QRectF(QPointF(0, 0), result.size));
    for (const QRectF &mark : marks)
        result.marks.append(toPicture.mapRect(mark.normalized()));
    return result;
}

bool black(const QList<QRectF> &rects, const PdfPage &page, QSizeF size)
{
    const int width = int(std::round(2 * size.width()));
    const int height = int(std::round(2 * size.height()));
    if (width < 1 || height < 1)
        return false;
    // The bitmap holds the page's lower left corner, as shown, at its own lower left.
    const QSizeF pageSize = page.geometry().displaySize();
    PdfRenderOptions options;
    options.scale = 2;
    options.region = QRectF(0, pageSize.height() - height / 2.0, width / 2.0, height / 2.0);
    options.annotations = false;
    QImage image;
    try {
        image = page.render(options).convertToFormat(QImage::Format_RGB32);
    } catch (const PdfFailure &) {
        return false;
    }
    if (image.width() != width || image.height() != height)
        return false;

    const QRectF bitmap(0, 0, width, height);
    for (const QRectF &r : rects) {
        QRectF pixels(2 * r.x(), 2 * (size.height() - r.y() - r.height()), 2 * r.width(), 2 * r.height());
        const double dx = std::min(0.25 * pixels.width(), 2.0);
        const double dy = std::min(0.25 * pixels.height(), 2.0);
        pixels = pixels.adjusted(dx, dy, -dx, -dy).intersected(bitmap);
        if (pixels.isEmpty() || pixels.width() < 1 || pixels.height() < 1)
            continue;
        if (!solidBlack(image, pixels))
            return false;
    }
    return true;
}

void checkMarks(const PdfDocument &copy, const QByteArray &source, const Marks &marks)
{
    std::optional<PdfDocument> original;
    for (const auto &[index, rects] : marks) {
        const QString n = QString::number(qint64(index) + 1);
        std::optional<PdfPage> copyPage;
        try {
            copyPage = copy.page(index);
        } catch (const PdfFailure &) {
            throw Failure::leak(QStringLiteral("page ") + n + QStringLiteral(" is missing"));
        }
        if (!original)
            original = openOriginal(source);
        std::optional<PdfPage> originalPage;
        try {
            if (original)
                originalPage = original->page(index);
        } catch (const PdfFailure &) {
        }
        if (!originalPage)
            throw Failure::leak(QStringLiteral("the original does not open"));
        const Shown where = shown(rects, *originalPage);
        if (!black(where.marks, *copyPage, where.size))
            throw Failure::leak(QStringLiteral("a mark on page ") + n + QStringLiteral(" is not solid black"));
    }
}

} // namespace Redaction
