#pragma once
// Where a page's photographs are and what the page looks like, for the dark themes: a walk of the
// page's content that finds where raster images are placed, and pixel tests on a small rendering.

#include <QList>
#include <QPointF>
#include <QRectF>

#include <algorithm>

class PdfPage;

namespace PagePhotos {

constexpr int limit = 64;                 // most regions a survey returns
constexpr double pageShare = 0.8;         // of the page area: an image this large is page-sized
constexpr double paperShare = 0.4;        // bright pixels from which a block looks like paper
constexpr double photographColour = 0.75; // strongly coloured pixels a photograph page needs
constexpr double oneHueMost = 0.85;       // most of the coloured pixels one 60° hue window may hold
constexpr int darkEdgesNeeded = 3;        // dark edge bands from which a rendered page is dark
// The walk looks at no more content operators than this over the page and all its forms.
constexpr int operatorBudget = 400000;

// A placed image: its quadrilateral (or clipped rectangle) in page space (user space, y up),
// counter-clockwise.
struct Region {
    QList<QPointF> corners;
    QRectF bounds() const;
    bool operator==(const Region &) const = default;
};

struct Survey {
    QList<Region> regions; // at most `limit`, in content order
    bool pageSized = false; // one image covers at least pageShare of the crop box
};

Survey survey(const PdfPage &page);
inline QList<Region> candidates(const PdfPage &page) { return survey(page).regions; }

// Shoelace areas of a corner list; positive for counter-clockwise corners.
double signedArea(const QList<QPointF> &corners);
double area(const QList<QPointF> &corners);

// Pixel tests on 4-byte R, G, B, A pixels, rows from the top; ranges are half-open.
struct Range {
    int from = 0, to = 0;
    int size() const { return std::max(0, to - from); }
};
bool looksLikePaper(const uchar *pixels, qsizetype bytesPerRow, Range x, Range y);
bool looksDark(const uchar *pixels, qsizetype bytesPerRow, Range x, Range y);
// Edge bands (top, bottom, left, right) mostly of edge-dark, bright or black pixels: 0 to 4.
int darkEdges(const uchar *pixels, qsizetype bytesPerRow, int width, int height);
int brightEdges(const uchar *pixels, qsizetype bytesPerRow, int width, int height);
int blackEdges(const uchar *pixels, qsizetype bytesPerRow, int width, int height);

struct Colourfulness {
    double share = 0;  // strongly coloured pixels of all
    double oneHue = 0; // largest share of those in one 60° hue window
};
Colourfulness colour(const uchar *pixels, qsizetype bytesPerRow, int width, int height);
// Three quarters strongly coloured, not of one hue, without paper margins or black bands.
bool isPhotographPage(const uchar *pixels, qsizetype bytesPerRow, int width, int height);

} // namespace PagePhotos
