#include "PageOCR.h"

#include <Pdf/PdfFailure.h>
#include <Pdf/PdfPage.h>

#include <cmath>

namespace {

constexpr double scale = 200.0 / 72; // 200 pixels per inch
constexpr double pixelLimit = 40'000'000;

} // namespace

QImage PageOCR::render(const PdfPage &page, const QRectF &crop)
{
    const double width = std::round(crop.width() * scale);
    const double height = std::round(crop.height() * scale);
    if (!(width > 0 && height > 0) || width * height >= pixelLimit)
        return {};
    PdfRenderOptions options;
    options.scale = scale;
    options.region = QRectF(0, 0, crop.width(), crop.height());
    try {
        return page.render(options);
    } catch (const PdfFailure &) {
        return {};
    }
}
