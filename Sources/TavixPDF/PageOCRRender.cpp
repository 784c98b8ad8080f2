#include "PageOCR.h"

#include <Pdf/PdfFailure.h>
#include <Pdf/PdfPage.h>

#include <cmath>

namespace {

constexpr double scale = 200.0 / 72; // 200 pixels per inch
constexpr double pixelLimit = 40'000'000;

} // namespace

QImage PageOCR::render(const PdfPage &page)
{
    try {
        // Rendering works in display space: a page turned a quarter is as wide as its crop box is high.
        const QSizeF shown = page.geometry().displaySize();
        const double width = std::round(shown.width() * scale);
        const double height = std::round(shown.height() * scale);
        if (!(width > 0 && height > 0) || width * height >= pixelLimit)
            return {};
        PdfRenderOptions options;
        options.scale = scale;
        options.region = QRectF(QPointF(0, 0), shown);
        return page.render(options);
    } catch (const PdfFailure &) {
        return {};
    }
}
