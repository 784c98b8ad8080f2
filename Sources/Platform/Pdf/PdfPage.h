#pragma once

#include "PdfAnnotation.h"
#include "PdfContentScanner.h"
#include "PdfGeometry.h"
#include "PdfObject.h"
#include "PdfText.h"

#include <QImage>
#include <QList>
#include <QRectF>

#include <memory>

namespace PdfEngine { struct PageCore; }

// How to render part of a page.
struct PdfRenderOptions {
    double scale = 1;          // pixels per point
    QRectF region;             // in displayDown points; empty: the whole page
    bool annotations = true;   // draw annotations and form widgets
    // Format_RGBX8888 (red first in memory, as the engine draws) instead of Format_RGB32: for a
    // caller that reads every pixel anyway and can save the pass that reorders them.
    bool rgbOrder = false;
};

// One page of an open document. A cheap handle: copies share the page's text and drawing,
// which are made once on first use. Every call may come from any thread; rendering runs
// concurrently from several threads. Throws PdfFailure.
class PdfPage {
public:
    int index() const;
    PdfPageGeometry geometry() const;
    QRectF mediaBox() const { return geometry().mediaBox(); }
    QRectF cropBox() const { return geometry().cropBox(); }
    int rotation() const { return geometry().rotation(); }
    // Sets the page's /Rotate in memory (a multiple of 90, taken modulo 360). This handle keeps
    // the old geometry, text and drawing; handles asked of the document afterwards have the new.
    void setRotation(int degrees) const;

    // The most characters a page's text may hold: a page that shows more is not read, so that
    // what one page costs stays bounded whatever its content streams hold.
    static constexpr qint64 maxCharacters = 1'000'000;
    // Made once per page; the copy shares its data. Throws PdfFailure (tooMuchText) for a page
    // that shows more than `maxCharacters`.
    PdfPageText text() const;
    PdfSelection selection(PdfTextRange range) const { return text().selection(range); }

    // An opaque image on white (Format_RGB32, or RGBX8888 with options.rgbOrder) of
    // options.region at options.scale.
    QImage render(const PdfRenderOptions &options = {}) const;
    // The same drawn into `into`, whose pixels it all sets: an image of that format and of the
    // size render() would make; false, and `into` untouched, when it is not.
    bool render(const PdfRenderOptions &options, QImage &into) const;

    QList<PdfAnnotation> annotations() const;
    QList<PdfWidget> widgets() const;
    PdfObject dictionary() const;

    // Runs `table` over the page's content streams.
    PdfScanResult scanContent(const PdfOperatorTable &table) const;

    // For the engine layer itself.
    explicit PdfPage(std::shared_ptr<PdfEngine::PageCore> core);

private:
    QRectF renderedRegion(const PdfRenderOptions &options) const;
    QSize renderedSize(const PdfRenderOptions &options) const;

    std::shared_ptr<PdfEngine::PageCore> m_core;
};
