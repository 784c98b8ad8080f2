#pragma once
// Measures taken over a whole document: the body text size, the line pitch, and a page's top.

#include <TavixCore/Book.h>

#include <QList>

namespace Layout {

// The most common text size, weighted by characters and binned to half points; 10 without text.
double bodySize(const QList<PageInput> &pages);

// The usual distance from one body line to the next (the upper median); 1.2 × body when unknown.
double linePitch(const QList<PageInput> &pages, double body);

// The lowest bottom edge among the upper-half segments that furniture removal took from `input`
// to make `cleaned`; 0 when none. Free space for figures and equations is measured from it.
double pageTop(const PageInput &input, const PageInput &cleaned);

} // namespace Layout
