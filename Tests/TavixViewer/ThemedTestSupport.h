#pragma once

#include "../PdfView/ViewTestSupport.h"

#include <TavixViewer/PageDrawing.h>
#include <TavixViewer/PageTheme.h>
#include <TavixViewer/ThemedPages.h>

#include <QColor>
#include <QImage>

// The pages of themes.pdf.
enum ThemesPage { transparent, darkVector, darkScan, photograph, photoAndLogo, overlap, zeroMediaBox };

// Sets the drawing state for one test and puts the defaults back after it.
struct DrawingChoice {
    DrawingChoice(PageTheme theme, bool keepsPhotos = true)
    {
        PageDrawing::setTheme(theme);
        PageDrawing::setKeepsPhotos(keepsPhotos);
    }
    ~DrawingChoice()
    {
        PageDrawing::setTheme(PageTheme::normal);
        PageDrawing::setKeepsPhotos(true);
    }
};

inline QRectF wholePage(const PdfPage &page) { return QRectF(QPointF(0, 0), page.geometry().displaySize()); }

// The colour at a user-space point of an image drawn of `region` at `scale`.
inline QColor probe(const QImage &image, const PdfPage &page, QPointF user, double scale, QRectF region = {})
{
    const QPointF shown = page.geometry().map(user, PdfSpace::user, PdfSpace::displayDown) - region.topLeft();
    return image.pixelColor((shown * scale).toPoint());
}

// What tinting one pixel of `colour` gives.
inline QColor tinted(PageTheme theme, QColor colour)
{
    QImage one(1, 1, QImage::Format_RGB32);
    one.fill(colour);
    theme.tint(one, one.rect(), true);
    return one.pixelColor(0, 0);
}

inline bool near(QColor a, QColor b, int tolerance = 1)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}
