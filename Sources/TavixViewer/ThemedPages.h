#pragma once
// Themed drawing of a document's pages: a page region at a scale, drawn plain and recoloured into
// the current theme (PageDrawing). In dark themes each page is studied once first, so that a page
// that is dark already stays as it is and photographs keep their own colours. Make one per open
// document and share it between its page views, thumbnails and snapshots; every call is
// thread-safe.

#include <QImage>
#include <QRectF>

#include <functional>
#include <memory>

class PdfPage;
class QPainter;
struct PdfPageDrawing;

class ThemedPages {
public:
    ThemedPages();

    // `region` is in the page's displayDown points, `scale` device pixels per point.
    QImage draw(const PdfPage &page, const QRectF &region, double scale) const;
    // The page view's draw hook (PdfView::setDrawHook).
    void draw(QPainter &painter, const PdfPageDrawing &drawing) const;
    std::function<void(QPainter &, const PdfPageDrawing &)> hook() const;

private:
    struct Looks;
    std::shared_ptr<Looks> m_looks;
};
