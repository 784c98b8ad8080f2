#include "TextLayerWriter.h"

#include "TextLayerPages.h"

#include <Foundation/Text.h>
#include <Pdf/PdfDrawing.h>
#include <Pdf/PdfFailure.h>
#include <Pdf/PdfPage.h>

namespace TextLayer {

void drawLines(PdfDrawing &drawing, const QList<Line> &lines, double height)
{
    drawing.setTextMode(3);
    for (const Line &line : lines) {
        const QString shown = PdfDrawing::shownText(line.text);
        const qsizetype n = Text::graphemeCount(shown);
        if (n == 0 || !(line.box.width > 0))
            continue;
        // Spread the line over its box: what the font leaves short goes between characters.
        const double natural = PdfDrawing::textWidth(shown, line.fontSize);
        const double kern = (line.box.width - natural) / double(n > 1 ? n - 1 : 1);
        const double x = line.box.x;
        const double y = height - (line.box.y + 0.5 * line.box.height) -
                         0.5 * (PdfDrawing::helveticaAscent - PdfDrawing::helveticaDescent) * line.fontSize;
        drawing.save();
        drawing.showText({x, y}, shown, line.fontSize, kern);
        drawing.restore();
    }
}

std::optional<QByteArray> overlay(const QList<std::pair<PdfPage, QList<Line>>> &pages)
{
    try {
        PdfDrawing drawing;
        for (const auto &[page, lines] : pages) {
            drawing.beginPage(page.mediaBox());
            const double h = displaySize(page).height();
            // Lines are placed in display space; the page's own space is what gets written.
            drawing.concat(displayTransform(page).inverted());
            drawLines(drawing, lines, h);
            drawing.endPage();
        }
        return drawing.finish();
    } catch (const PdfFailure &) {
        return std::nullopt;
    }
}

} // namespace TextLayer
