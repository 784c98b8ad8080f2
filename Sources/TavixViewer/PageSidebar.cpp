#include "PageSidebar.h"

#include "RawValues.h"
#include "ThemedPages.h"

#include <Pdf/PdfFailure.h>
#include <Pdf/PdfPage.h>

#include <cmath>

QList<SidebarKind> SidebarKind::allCases() { return {pages, outline}; }

std::optional<SidebarKind> SidebarKind::fromRawValue(const QString &raw) { return caseWithRawValue<SidebarKind>(raw); }

QString SidebarKind::rawValue() const { return m_case == pages ? QStringLiteral("pages") : QStringLiteral("outline"); }
QString SidebarKind::name() const { return m_case == pages ? QStringLiteral("Thumbnails") : QStringLiteral("Table of Contents"); }
QString SidebarKind::shortName() const { return m_case == pages ? QStringLiteral("Pages") : QStringLiteral("Contents"); }

namespace {

std::optional<QRectF> declaredBox(const PdfObject &page, const char *key)
{
    const PdfObject box = page.inherited(key);
    if (box.kind() != PdfObject::Kind::array || box.count() != 4)
        return std::nullopt;
    return QRectF(QPointF(box.at(0).toNumber(), box.at(1).toNumber()), QPointF(box.at(2).toNumber(), box.at(3).toNumber()))
        .normalized();
}

} // namespace

namespace PageThumbnail {

QSizeF size(const PdfPage &page) { return size(page.geometry(), page.dictionary()); }

QSizeF size(const PdfPageGeometry &geometry, const PdfObject &dictionary)
{
    QSizeF box = geometry.cropBox().size();
    // The engine shows a page whose media box has no width or height as a Letter page, and a crop
    // box without either as the media box; the file itself gives such a page nothing to show.
    for (const char *key : {"MediaBox", "CropBox"}) {
        const std::optional<QRectF> declared = declaredBox(dictionary, key);
        if (declared && !(declared->width() > 0 && declared->height() > 0)) {
            box = declared->size();
            break;
        }
    }
    return geometry.rotation() % 180 == 0 ? box : box.transposed();
}

std::optional<QImage> image(const ThemedPages &pages, const PdfPage &page, double width, double scale)
{
    const QSizeF shown = size(page);
    if (!(shown.width() > 0 && shown.height() > 0))
        return std::nullopt;
    const double k = width * scale / shown.width(); // pixels per point
    const double w = std::max(1.0, std::round(shown.width() * k));
    const double h = std::max(1.0, std::round(shown.height() * k));
    // A hostile page box (0.01 × 14,400 points) would otherwise ask for gigabytes.
    if (!(w * h <= double(pixelBudget)))
        return std::nullopt;
    const QSize pixels{int(w), int(h)};
    try {
        const QImage drawn = pages.draw(page, QRectF(QPointF(0, 0), shown), k);
        if (drawn.size() == pixels)
            return drawn;
    } catch (const PdfFailure &) {
        return std::nullopt;
    }
    // Under half a pixel across: nothing of the page shows at this size.
    QImage blank(pixels, QImage::Format_RGB32);
    if (blank.isNull())
        return std::nullopt;
    blank.fill(Qt::white);
    return blank;
}

} // namespace PageThumbnail
