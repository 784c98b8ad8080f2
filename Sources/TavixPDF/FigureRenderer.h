#pragma once
// One region of a PDF page (a figure or a display equation) as a tight PNG picture: drawn on
// white at 2 pixels per point, empty margins and stray strips of neighbouring text cut away.
// Free of shared state; any thread, each drawing pages of its own document.

#include <TavixCore/Book.h>

#include <QByteArray>
#include <QImage>
#include <QList>
#include <optional>
#include <utility>

class PdfPage;

struct FigureRenderer {
    // A pixel counts as ink when any of its red, green and blue is below the paper threshold.
    static constexpr int whitePaper = 244;
    static constexpr int pixelsPerPoint = 2;

    struct Drawn {
        QImage bitmap; // RGB32, rows top first; the region's top-left corner is pixel (0, 0)
        Box region;    // in page points from the top left of the crop box
    };

    // The first and last columns with ink of one pixel row; nothing for a blank row.
    using Row = std::optional<std::pair<int, int>>;

    static std::optional<Drawn> drawn(const PdfPage &page, const Box &box);
    // For a scanned page: one below the commonest darkest-component value, so that grey paper
    // does not count as ink.
    static int paperThreshold(const PdfPage &page);

    struct Cut {
        QImage image;
        Box box;
    };
    static std::optional<Cut> cut(const Drawn &drawn, int paper);
    // The rows to keep [start, end) once stray strips at the top and bottom edges are cut.
    static std::pair<int, int> trimmed(const QList<Row> &rows);
    static std::optional<QByteArray> png(const QImage &image);
};
