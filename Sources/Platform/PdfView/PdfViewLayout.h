#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>

// How the page view arranges pages: one page or two side by side (a spread), either the whole
// document scrolling (continuous) or one spread at a time.
enum class PdfDisplayMode { singlePage, singlePageContinuous, twoUp, twoUpContinuous };
enum class PdfDisplayDirection { vertical, horizontal };

struct PdfLayoutOptions {
    PdfDisplayMode mode = PdfDisplayMode::singlePageContinuous;
    PdfDisplayDirection direction = PdfDisplayDirection::vertical;
    bool displaysAsBook = false; // two-up: the first page stands alone on the right, as a cover
    double gap = 8;              // points between spreads, between the pages of a spread and around all
    bool operator==(const PdfLayoutOptions &) const = default;
};

// Where the pages lie, in points at scale 1, origin at the top left of the laid-out area.
// Continuous modes lay out every page; the others only the spread of `shownPage`.
class PdfViewLayout {
public:
    PdfViewLayout() = default;
    // `pageSizes`: each page's size as shown (rotation applied).
    PdfViewLayout(const QList<QSizeF> &pageSizes, const PdfLayoutOptions &options, int shownPage = 0);

    QSizeF size() const { return m_size; }
    // Empty for a page that is not laid out.
    QRectF pageRect(int page) const;
    bool contains(int page) const { return !pageRect(page).isEmpty(); }
    // The spreads of the document, in order, and the indexes of the pages of one.
    int spreadCount() const { return int(m_spreadStart.size()); }
    QList<int> spread(int s) const;
    int spreadOf(int page) const;
    // The laid-out pages whose rects meet `area`, in order. Found by halving along the direction
    // the spreads follow each other, so that it costs as little at 200,000 pages as at 20.
    QList<int> pagesIn(const QRectF &area) const;
    // The laid-out page holding `point`, or else the nearest one; -1 when none is laid out.
    int pageNearest(QPointF point) const;
    // The largest spread's size with the gap around it, for fitting to the view.
    QSizeF largestSpread() const { return m_largest; }

private:
    // The first page of each spread: spread s holds the pages from its start to the next one's.
    int spreadEnd(int s) const { return s + 1 < m_spreadStart.size() ? m_spreadStart[s + 1] : int(m_rects.size()); }

    // The spreads laid out, in order, with where each starts and ends along the direction.
    struct Placed {
        int spread;
        double start;
        double end;
    };
    // The first placed spread that does not end before `along`.
    qsizetype firstPlacedReaching(double along) const;
    double alongOf(QPointF point) const { return m_vertical ? point.y() : point.x(); }

    QList<QRectF> m_rects;
    QList<Placed> m_placed;
    bool m_vertical = true;
    QList<int> m_spreadStart;
    QList<int> m_spreadOfPage;
    QSizeF m_size{0, 0};
    QSizeF m_largest{0, 0};
};
