// Highlights made through the editor the way the annotate check makes them (page 1's first 40
// characters), saved with a full save and drawn by poppler: the yellow lies over the selected words.
#include "AnnotateTestSupport.h"

#include <TavixAnnotate/AnnotationEditor.h>

#include <Foundation/Text.h>

#include <QFile>

#include <gtest/gtest.h>

namespace {

// The share of the pixels inside a rectangle of the image that are yellow.
double yellowShare(const QImage &image, const QRectF &pixels)
{
    const QRect r = pixels.toAlignedRect() & image.rect();
    int yellow = 0, all = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x, ++all)
            yellow += isYellow(image.pixelColor(x, y)) ? 1 : 0;
    return all ? double(yellow) / all : 0;
}

} // namespace

TEST(HighlightCheck, PopplerShowsTheQuadsOverTheSelectedWords)
{
    const struct {
        QString path;
        PdfTextRange range; // length -1: the first 40 characters, as the annotate check takes them
    } rows[] = {
        // A real paper, where the machine has Debian's TeX documentation.
        {QStringLiteral("/usr/share/doc/texlive-doc/latex/base/ltnews30.pdf"), {0, -1}},
        {fixture("article.pdf"), {0, -1}},
        // Text running up a turned page.
        {fixture("rotated.pdf"), {0, 22}},
    };
    int checked = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        if (!QFile::exists(row.path))
            continue;
        const PdfDocument doc = PdfDocument::open(row.path);
        const QString text = doc.page(0).text().string();
        ASSERT_FALSE(text.trimmed().isEmpty());
        const PdfTextRange range = row.range.length < 0 ? PdfTextRange{0, int(std::min<qsizetype>(40, text.size()))} : row.range;
        AnnotationEditor editor(doc, std::make_shared<AnnotationThreads>(doc, row.path), QStringLiteral("Tavix check"),
                                testClock());
        const PdfViewSelection selection{{{0, range}}};
        const QList<PdfAnnotationObject> made = editor.markup(AnnotationKind::highlight, selection);
        ASSERT_EQ(made.size(), 1);
        const QImage drawn = drawnBy(QStringLiteral("pdftoppm"), doc.save());
        ASSERT_FALSE(drawn.isNull());
        const PdfPageGeometry geometry = doc.page(0).geometry();
        QRectF all; // as drawn: one pixel a point, y down
        for (const PdfViewSelection::Line &line : selection.lines(doc)) {
            if (Text::trimBlanks(line.text).isEmpty())
                continue;
            SCOPED_TRACE(line.text.toStdString());
            const QRectF shown = geometry.mapRect(line.bounds, PdfSpace::user, PdfSpace::displayDown);
            EXPECT_GT(yellowShare(drawn, shown.adjusted(1, 1, -1, -1)), 0.25);
            all = all.united(shown);
        }
        // Nowhere else: bands beside and below the lines stay clear.
        EXPECT_LT(yellowShare(drawn, QRectF(all.right() + 4, all.top(), 20, all.height())), 0.05);
        EXPECT_LT(yellowShare(drawn, QRectF(all.left(), all.bottom() + 4, all.width(), 20)), 0.05);
        ++checked;
    }
    EXPECT_GE(checked, 2);
}
