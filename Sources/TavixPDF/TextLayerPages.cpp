#include "TextLayerPages.h"

#include "PageInk.h"

#include <Foundation/Text.h>
#include <Pdf/PdfDocument.h>
#include <Pdf/PdfFailure.h>
#include <Pdf/PdfPage.h>

#include <QChar>

#include <optional>

namespace TextLayer {

namespace {

constexpr int formDepthLimit = 7;

struct TextScan {
    bool found = false;
    int depth = 0;
    bool own = false;
    bool other = false;
    int inOwn = 0;
    bool first = false;
};

bool isOwnLayer(const PdfObject &form)
{
    const PdfObject flag = form.value("TavixOCR");
    return flag.kind() == PdfObject::Kind::boolean && flag.toBool();
}

// Looks for text-showing operators, through forms; stops at the first one that decides.
TextScan scan(const PdfPage &page, bool first)
{
    TextScan st;
    st.first = first;
    PdfOperatorTable table;
    auto shows = [&](PdfScanner &s) {
        if (st.inOwn <= 0)
            st.other = true;
        else
            st.own = true;
        if (st.first || st.other) {
            st.found = true;
            s.stop();
        }
    };
    for (const char *op : {"Tj", "TJ", "'", "\""})
        table.set(op, shows);
    table.set("Do", [&](PdfScanner &s) {
        if (st.found || st.depth > formDepthLimit)
            return;
        const auto name = s.popName();
        if (!name)
            return;
        const PdfObject x = s.resource("XObject", *name);
        if (x.kind() != PdfObject::Kind::stream || x.value("Subtype").name() != "Form")
            return;
        const bool own = isOwnLayer(x);
        ++st.depth;
        st.inOwn += own ? 1 : 0;
        s.scanForm(x);
        --st.depth;
        st.inOwn -= own ? 1 : 0;
        if (st.found)
            s.stop();
    });
    try {
        page.scanContent(table);
    } catch (const PdfFailure &) {
    }
    return st;
}

// True when the text holds a character that is neither white space nor made of control characters.
bool hasVisibleText(const QString &text)
{
    for (const Text::Range &r : Text::graphemes(text)) {
        const QList<char32_t> scalars = Text::codePoints(QStringView(text).mid(r.start, r.length));
        if (scalars.isEmpty() || Text::isWhiteSpace(scalars.first()))
            continue;
        bool control = true;
        for (char32_t c : scalars)
            control = control && QChar::category(c) == QChar::Other_Control;
        if (!control)
            return true;
    }
    return false;
}

} // namespace

QSizeF displaySize(const PdfPage &page)
{
    return page.geometry().displaySize();
}

PdfMatrix displayTransform(const PdfPage &page)
{
    const PdfPageGeometry geometry = page.geometry();
    return geometry.drawingTransform(QRectF(QPointF(0, 0), geometry.displaySize()));
}

PictureText pictureText(const PdfPage &page)
{
    const PageInk ink = PageInk::measure(page, displayTransform(page));
    if (ink.own && ink.otherChars == 0)
        return {PictureText::Kind::ownLayer};
    if (ink.isStampedScan(displaySize(page)))
        return PictureText::stamped(ink.own);
    return {PictureText::Kind::text};
}

bool paintsNothing(const PdfPage &page)
{
    bool painted = false;
    PdfOperatorTable table;
    for (const char *op : {"Tj", "TJ", "'", "\"", "Do", "EI", "sh", "f", "F", "f*", "B", "B*", "b", "b*", "S", "s"})
        table.set(op, [&](PdfScanner &s) {
            painted = true;
            s.stop();
        });
    try {
        return page.scanContent(table) == PdfScanResult::completed && !painted;
    } catch (const PdfFailure &) {
        return false;
    }
}

bool drawsText(const PdfPage &page)
{
    return scan(page, true).found;
}

bool hasOnlyOwnText(const PdfPage &page)
{
    const TextScan st = scan(page, false);
    return st.own && !st.other;
}

QList<int> pagesNeedingText(const PdfDocument &document)
{
    QList<int> candidates;
    const int count = document.pageCount();
    for (int i = 0; i < count; ++i) {
        std::optional<PdfPage> page;
        try {
            page = document.page(i);
        } catch (const PdfFailure &) {
            candidates.append(i);
            continue;
        }
        QString text;
        try {
            text = page->text().string();
        } catch (const PdfFailure &) {
        }
        bool candidate = true;
        if (hasVisibleText(text) && scan(*page, true).found)
            candidate = Text::graphemeCount(text) <= 400 && pictureText(*page) == PictureText::stamped(false);
        // Blank pages need no text.
        if (candidate && !paintsNothing(*page))
            candidates.append(i);
    }
    return candidates;
}

} // namespace TextLayer
