#include "ThumbnailCell.h"

#include <Pdf/PdfDocument.h>
#include <Pdf/PdfFailure.h>
#include <TavixViewer/PageSidebar.h>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <algorithm>

QSizeF ThumbnailCell::pageSize(const PdfDocument &pdf, int index)
{
    if (index >= 0 && index < pdf.pageCount()) {
        try {
            // From the page's dictionary: loading each page to size the list held up the window.
            return PageThumbnail::size(pdf.pageGeometry(index), pdf.pageDictionary(index));
        } catch (const PdfFailure &) {
        }
    }
    return {612, 792};
}

QSizeF ThumbnailCell::pictureSize(QSizeF page, double width, double maxHeight)
{
    const double h = std::min(maxHeight, width * page.height() / std::max(1.0, page.width()));
    return {page.width() * h / std::max(1.0, page.height()), h};
}

QString ThumbnailCell::label(const QStringList &labels, int index)
{
    const QString given = labels.value(index);
    return given.isEmpty() ? QString::number(index + 1) : given;
}

QSizeF ThumbnailCell::cellSize(QSizeF picture, const QFont &font)
{
    return {picture.width(), picture.height() + spacing + QFontMetricsF(font).height() + 2};
}

void ThumbnailCell::paint(QPainter &painter, const QRectF &box, const QString &label, PageTheme theme,
                          const std::optional<QImage> &image, std::optional<PageTheme> shownTheme, bool current,
                          const QPalette &palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath rounded;
    rounded.addRoundedRect(box, 3, 3);
    // The shadow, a point below.
    painter.fillPath(rounded.translated(0, 1), QColor(0, 0, 0, 46));
    painter.fillPath(rounded, theme.paper());
    if (image && shownTheme == theme) {
        painter.setClipPath(rounded);
        painter.drawImage(box, *image);
        painter.setClipping(false);
    }
    const QColor accent = palette.color(QPalette::Highlight);
    if (current) {
        painter.setPen(QPen(accent, 2.5));
        painter.drawPath(rounded);
    } else {
        QColor line = palette.color(QPalette::WindowText);
        line.setAlphaF(0.18f);
        painter.setPen(QPen(line, 0.5));
        painter.drawPath(rounded);
    }
    // The label on a capsule, filled for the current page.
    const QFontMetricsF metrics(painter.font());
    const QSizeF text(metrics.horizontalAdvance(label) + 12, metrics.height() + 2);
    const QRectF capsule(box.center().x() - text.width() / 2, box.bottom() + spacing, text.width(), text.height());
    if (current) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        painter.setPen(Qt::white);
    } else {
        painter.setPen(palette.color(QPalette::PlaceholderText));
    }
    painter.drawText(capsule, Qt::AlignCenter, label);
    painter.restore();
}
