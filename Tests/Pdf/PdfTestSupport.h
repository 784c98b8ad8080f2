#pragma once

#include <TavixPDF/PDFBytesFile.h>
#include <Pdf/PdfDocument.h>

#include <QByteArray>
#include <QList>
#include <QString>

inline QString fixture(const char *name) { return QStringLiteral(LW_FIXTURES "/") + QLatin1String(name); }

inline PdfRenderOptions rendering(double scale, QRectF region = {}, bool annotations = true)
{
    PdfRenderOptions options;
    options.scale = scale;
    options.region = region;
    options.annotations = annotations;
    return options;
}

inline PdfDocument openFixture(const char *name) { return PdfDocument::open(fixture(name)); }

// A small, well-formed PDF: object 1 the catalog (with `catalogExtra` inside), 2 the page tree,
// then one page per entry of `contents` with that content stream, then `extraObjects` in order
// (numbered after the pages' content streams), and a classic cross-reference table.
inline QByteArray makePdf(const QList<QByteArray> &contents, const QByteArray &catalogExtra = {},
                          const QByteArray &pageExtra = {}, const QList<QByteArray> &extraObjects = {})
{
    QList<QByteArray> objects;
    objects << "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>";
    QByteArray kids;
    const int n = int(contents.size());
    for (int i = 0; i < n; ++i)
        kids += QByteArray::number(3 + i) + " 0 R ";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(n) + " >>";
    for (int i = 0; i < n; ++i)
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " + QByteArray::number(3 + n + i)
                + " 0 R /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> "
                + pageExtra + " >>";
    for (const QByteArray &c : contents)
        objects << "<< /Length " + QByteArray::number(c.size()) + " >>\nstream\n" + c + "\nendstream";
    objects << extraObjects;
    return PDFBytes::file(objects);
}
