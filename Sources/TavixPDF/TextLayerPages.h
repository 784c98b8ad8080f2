#pragma once
// The page tests of the text layer: which pages show pictures without real text and so need text
// recognised, which pages paint nothing at all, and whether a page's content shows text.

#include <Pdf/PdfMatrix.h>

#include <QList>
#include <QSizeF>

class PdfDocument;
class PdfPage;

namespace TextLayer {

// What a page that shows pictures holds.
struct PictureText {
    enum class Kind { stamped, text, ownLayer };
    Kind kind = Kind::text;
    bool layered = false; // stamped: the program's own text layer is already on it

    static PictureText stamped(bool layered) { return {Kind::stamped, layered}; }
    friend bool operator==(const PictureText &, const PictureText &) = default;
};

// The ascending indexes of the pages that need a text layer.
QList<int> pagesNeedingText(const PdfDocument &document);

PictureText pictureText(const PdfPage &page);

// True only when the content was scanned to its end and ran no painting operator.
bool paintsNothing(const PdfPage &page);

// Whether the content shows any text, and whether only the program's own layer does.
bool drawsText(const PdfPage &page);
bool hasOnlyOwnText(const PdfPage &page);

// The page's crop box as shown (the rotation applied), and the transform from user space into
// it with the origin at the bottom left, y up.
QSizeF displaySize(const PdfPage &page);
PdfMatrix displayTransform(const PdfPage &page);

} // namespace TextLayer
