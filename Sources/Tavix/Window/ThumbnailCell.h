#pragma once
// One page's thumbnail as the sidebar and the overview show it: the picture box in the page's
// proportions, filled with the theme's paper until its picture (drawn in that theme) arrives, with
// a border that marks the current page, and the page's label under it.

#include <TavixViewer/PageTheme.h>

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

class PdfDocument;
class QFont;
class QPainter;
class QPalette;

struct ThumbnailCell {
    // What a loaded picture belongs to: a new theme or a new edit count loads again.
    struct Version {
        PageTheme theme;
        int edits = 0;
        bool operator==(const Version &) const = default;
    };

    static constexpr double spacing = 5; // between the picture and its label

    // The page's size as shown (turned pages swapped), 612 × 792 without such a page.
    static QSizeF pageSize(const PdfDocument &pdf, int index);
    // The picture fills `width` unless that makes it taller than `maxHeight`.
    static QSizeF pictureSize(QSizeF page, double width, double maxHeight);
    // The page's label, or its 1-based number when the label is empty or there is no such page.
    static QString label(const QStringList &labels, int index);
    // What assistive technology reads for the cell: "Page " and its label.
    static QString accessibleName(const QStringList &labels, int index) { return QStringLiteral("Page ") + label(labels, index); }
    // The whole cell's size for a picture of `picture`.
    static QSizeF cellSize(QSizeF picture, const QFont &font);

    // Draws a cell whose picture box is `box`; `image` shows only while `shownTheme` is `theme`.
    static void paint(QPainter &painter, const QRectF &box, const QString &label, PageTheme theme,
                      const std::optional<QImage> &image, std::optional<PageTheme> shownTheme, bool current,
                      const QPalette &palette);
};
