#pragma once
// What a page's content stream draws, measured without rendering it: the text shown outside the
// program's own invisible text layer (how much, and where each run starts), the images painted,
// and whether the own layer drew text. From that, whether the page is a scanned picture with only
// a little text stamped along its edges.

#include <Pdf/PdfMatrix.h>

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class PdfPage;

struct PageInk {
    struct Run {
        QPointF origin;   // where the text starts, in the measuring space
        bool vertical = false;
        friend bool operator==(const Run &, const Run &) = default;
    };

    // The foreign text counted up to this many string bytes; past it the scan stops.
    static constexpr int charLimit = 400;

    bool own = false;       // the own layer (a form flagged TavixOCR) showed text
    int otherChars = 0;     // string bytes shown outside the own layer
    QList<Run> runs;        // one per text-showing operator outside the own layer, below the limit
    QList<QRectF> images;   // every image painted, own layer included
    bool overLimit = false; // the foreign text passed the limit and the scan was stopped
    bool unsure = false;    // the scan failed or forms nested too deep

    // Measures `page` with positions taken through `display` (from user space; callers pass the
    // page's drawing transform into its display rectangle, so positions are display space, y up).
    static PageInk measure(const PdfPage &page, const PdfMatrix &display);

    // A picture covering the page with at most a little text near its edges. `size` is the
    // display size the measurement was made for.
    bool isStampedScan(QSizeF size) const;
};
