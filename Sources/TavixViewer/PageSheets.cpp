#include "PageSheets.h"

#include <PdfView/PdfView.h>

void PageSheets::paint(PdfView &view) const { view.setSheetColor(theme.paper()); }

PageSheets::Count PageSheets::count(const PdfView &view) const
{
    Count count;
    const PdfViewLayout &layout = view.pageLayout();
    for (int i = 0, n = view.pageCount(); i < n; ++i)
        count.all += layout.contains(i) ? 1 : 0;
    const QColor sheet = view.sheetColor().toRgb();
    const bool white = sheet.alphaF() == 1 && sheet.redF() > 0.99 && sheet.greenF() > 0.99 && sheet.blueF() > 0.99;
    count.white = white ? count.all : 0;
    return count;
}
