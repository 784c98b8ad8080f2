#pragma once

#include "PdfText.h"

#include <QList>
#include <QRectF>
#include <QString>

class PdfDocument;

// Text selected over pages, as the page view selects it: one range of page text per page, in page
// order.
struct PdfViewSelection {
    struct Part {
        int page = 0;
        PdfTextRange range;
        bool operator==(const Part &) const = default;
    };
    // The selection on one line of one page.
    struct Line {
        int page = 0;
        PdfTextRange range; // in the page's text
        QRectF bounds;      // user space: the union of the characters' bounds
        QString text;
    };

    QList<Part> parts;
    bool isEmpty() const { return parts.isEmpty(); }
    bool operator==(const PdfViewSelection &) const = default;

    // The selection split at the ends of the page text's lines, in order; a range over a line break
    // alone gives no line. Throws PdfFailure for a page the document does not have.
    QList<Line> lines(const PdfDocument &document) const;
};
