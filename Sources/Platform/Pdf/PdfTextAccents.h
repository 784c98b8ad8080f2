#pragma once

// Internal to the engine layer: accents drawn as glyphs of their own, put onto their letters.

#include <QRectF>

#include <vector>

struct fz_font;

// One character of a text line as the engine found it.
struct PdfGlyph {
    char32_t c = 0;
    QRectF bounds;       // user space
    double from = 0;     // the glyph's extent along the line's direction
    double to = 0;
    fz_font *font = nullptr;
    float size = 0;
};

// Fonts that set accents apart (TeX's OT1 fonts among them) draw an accent as a glyph of its own,
// before or after the letter, over or under it. Each accent whose middle lies over a neighbouring
// letter is put onto that letter and composed (NFC); the letter keeps its place and its box. A space
// that the engine put into the gap beside such an accent goes too. Other glyphs are left alone.
void composeAccents(std::vector<PdfGlyph> &line);
