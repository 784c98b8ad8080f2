#pragma once

#include "PdfMatrix.h"

#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>

// A new PDF drawn page by page in memory, the way a PDF drawing context records it: each page is
// a media box and one content stream of the operations called while it is open. Text is set in
// the standard Helvetica font (not embedded, WinAnsi encoding) where WinAnsi has the character,
// and otherwise in a composite font (Type0, Identity-H, not embedded) whose ToUnicode map gives
// every character back to readers. Use from one thread. Throws PdfFailure (writeFailed).
class PdfDrawing {
public:
    PdfDrawing();
    ~PdfDrawing();
    PdfDrawing(const PdfDrawing &) = delete;
    PdfDrawing &operator=(const PdfDrawing &) = delete;

    // The media box is in user space (y up); the page's drawing starts in that space.
    void beginPage(const QRectF &mediaBox);
    void concat(const PdfMatrix &transform);
    void save();
    void restore();
    // The PDF text rendering mode: 0 fills, 3 draws nothing (invisible text).
    void setTextMode(int mode);
    // Sets `text` (as shownText leaves it) with its baseline starting at `origin`, at `size` points,
    // with `spacing` points added after each character.
    void showText(QPointF origin, const QString &text, double size, double spacing);
    // Draws a JPEG file into `rect`, stored as it is (DCTDecode): the page shows exactly what
    // decoding those bytes gives. Throws writeFailed when the bytes are not a JPEG.
    void drawJpeg(const QRectF &rect, const QByteArray &jpeg);
    void endPage();

    // The whole document as a full save with compressed streams. Ends the drawing.
    QByteArray finish();

    // What of `text` is set: every character but control characters.
    static QString shownText(const QString &text);
    // The advance of `text` (as shownText leaves it) at `size` points, without extra spacing:
    // Helvetica's widths, and for a character outside WinAnsi those of the WinAnsi characters of
    // its compatibility decomposition (a mean width when it has none).
    static double textWidth(const QString &text, double size);
    // Helvetica's ascender and descender (a positive distance) per point of size; the composite
    // font has the same.
    static constexpr double helveticaAscent = 0.718;
    static constexpr double helveticaDescent = 0.207;

private:
    struct State;
    std::unique_ptr<State> m;
};
