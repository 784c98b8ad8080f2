#pragma once
// The page sheets of a page view: the colour it shows under a page until the page's drawing
// arrives. Painted in the drawn theme's paper, so that a dark theme never flashes white pages.
// The view keeps one sheet colour for every page through new documents, layouts and zooms, so
// nothing needs watching once it is painted. GUI thread only.

#include "PageTheme.h"

class PdfView;

class PageSheets {
public:
    // Set by the window's model to the drawn theme before each painting.
    PageTheme theme = PageTheme::normal;

    void paint(PdfView &view) const;

    struct Count {
        int all = 0;   // the view's laid-out pages
        int white = 0; // of them, those on a white sheet
        bool operator==(const Count &) const = default;
    };
    // For the checks that no white sheet is left behind a themed page.
    Count count(const PdfView &view) const;
};
