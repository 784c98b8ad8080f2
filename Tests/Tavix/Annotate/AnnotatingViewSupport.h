#pragma once
// Shared by the annotating view's tests: a view that counts its beeps, shown offscreen on a small
// text document, and pixel probes for what it draws over the pages.

#include "../../PdfView/ViewTestSupport.h"
#include "../../TavixAnnotate/AnnotateTestSupport.h"

#include <Tavix/Annotate/AnnotatingPDFView.h>

#include <QImage>

// Records its beeps instead of sounding them.
class TestView : public AnnotatingPDFView {
public:
    using AnnotatingPDFView::AnnotatingPDFView;
    // Tiles still being drawn would let go of the document on a drawing thread while the next
    // test's view draws; the engine has crashed on that.
    ~TestView() override { waitFor([this] { return pendingTiles() == 0; }); }
    int beeps = 0;

protected:
    void beep() override { ++beeps; }
};

// Pages of 200 × 200 points, each with the lines "Hello brave new world" and "Second line here"
// (Helvetica 20, baselines at y 150 and 100), and `pageExtra` in every page dictionary.
inline QByteArray textPdf(int pages, const QByteArray &pageExtra = {}, const QList<QByteArray> &extraObjects = {})
{
    return makePdf(QList<QByteArray>(pages, textContent({"Hello brave new world", "Second line here"})), {}, pageExtra,
                   extraObjects);
}

// The viewport point over the middle of character `index` of `page`.
inline QPointF characterPoint(const PdfView &view, int page, int index)
{
    const QRectF r = view.page(page).text().characterBounds(index);
    return view.fromPage(r.center(), page);
}

// What the viewport shows now.
inline QImage shown(PdfView &view) { return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Whether some point along the segment from `a` to `b` shows `expected` (a dashed line shows it
// on its dashes).
inline bool lineShows(const QImage &image, QPointF a, QPointF b, const QColor &expected)
{
    for (int i = 0; i <= 20; ++i)
        if (showsColour(image, a + (b - a) * (i / 20.0), expected))
            return true;
    return false;
}
