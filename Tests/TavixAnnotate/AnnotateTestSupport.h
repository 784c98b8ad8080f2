#pragma once
// Shared by the annotation tests: a fixed clock, fresh reopening, outside renderers and probes.

#include "../Pdf/PdfTestSupport.h"
#include "../TavixPDF/TestSupport.h"

#include <Foundation/Clock.h>
#include <Pdf/PdfAnnotation.h>
#include <Pdf/PdfDocument.h>

#include <QColor>
#include <QImage>
#include <QTemporaryDir>

#include <stdexcept>
#include <thread>

inline VirtualClock &testClock()
{
    static VirtualClock clock(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC));
    return clock;
}

// Opens `bytes` on a thread of its own, so on an engine context that never saw the document that
// wrote them, and reads page `page`'s annotations there.
inline QList<PdfAnnotation> reopenedAnnotations(const QByteArray &bytes, int page = 0)
{
    QList<PdfAnnotation> out;
    std::thread([&] { out = PdfDocument::fromBytes(bytes).page(page).annotations(); }).join();
    return out;
}

inline const PdfAnnotation *byNumber(const QList<PdfAnnotation> &list, int number)
{
    for (const PdfAnnotation &a : list)
        if (a.objectNumber == number)
            return &a;
    return nullptr;
}

// Page 1 of `bytes` drawn by an outside program at 72 dpi: "pdftoppm" or "mutool".
inline QImage drawnBy(const QString &program, const QByteArray &bytes)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("in.pdf")), png = dir.filePath(QStringLiteral("out.png"));
    QFile file(pdf);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    file.close();
    const TestPdf::ToolRun run = program == QLatin1String("mutool")
        ? TestPdf::runTool(program, {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("72"),
                                     QStringLiteral("-o"), png, pdf, QStringLiteral("1")})
        : TestPdf::runTool(program, {QStringLiteral("-cropbox"), QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                                     QStringLiteral("-singlefile"), QStringLiteral("-f"), QStringLiteral("1"),
                                     QStringLiteral("-l"), QStringLiteral("1"), pdf, dir.filePath(QStringLiteral("out"))});
    if (run.exitCode != 0)
        return {};
    return QImage(png).convertToFormat(QImage::Format_RGB32);
}

// Whether some pixel within two of `at` shows `expected` over white paper, at least half covered
// (thin strokes are smoothed into their neighbours).
inline bool showsColour(const QImage &image, QPointF at, const QColor &expected)
{
    auto close = [](int c, int e) { return std::abs(c - e) <= std::abs(255 - e) / 2 + 25; };
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const QPoint p(int(at.x()) + dx, int(at.y()) + dy);
            if (!image.valid(p))
                continue;
            const QColor c = image.pixelColor(p);
            if (close(c.red(), expected.red()) && close(c.green(), expected.green()) && close(c.blue(), expected.blue()))
                return true;
        }
    return false;
}

// The same at a point of page space, for an image of the page at one pixel a point.
inline bool showsColour(const QImage &image, const PdfPageGeometry &geometry, QPointF user, const QColor &expected)
{
    return showsColour(image, geometry.map(user, PdfSpace::user, PdfSpace::displayDown), expected);
}

// The darkest grey level of the image inside a rectangle of page space.
inline int darkestIn(const QImage &image, const PdfPageGeometry &geometry, const QRectF &user)
{
    const QRect r = geometry.mapRect(user, PdfSpace::user, PdfSpace::displayDown).toAlignedRect() & image.rect();
    int darkest = 255;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

// Yellow as highlights draw over white paper.
inline bool isYellow(const QColor &c) { return c.red() > 200 && c.green() > 160 && c.blue() < 120; }

// The annotation on page `page` whose /Contents or /NM is `text`.
inline PdfAnnotationObject findAnnotation(const PdfDocument &doc, int page, const QString &text)
{
    for (const PdfAnnotation &a : doc.page(page).annotations())
        if (a.contents == text || a.name == text)
            return PdfAnnotationObject(doc, a.objectNumber);
    throw std::runtime_error("no annotation " + text.toStdString());
}

// The object numbers of a page's /Annots entries, of every kind.
inline QList<int> annotsEntries(const PdfDocument &doc, int page)
{
    const PdfObject annots = doc.pageDictionary(page).value("Annots");
    QList<int> out;
    for (int i = 0; i < annots.count(); ++i)
        out.append(annots.at(i).objectNumber());
    return out;
}

inline QList<int> objectNumbers(const QList<PdfAnnotationObject> &list)
{
    QList<int> out;
    for (const PdfAnnotationObject &a : list)
        out.append(a.objectNumber());
    return out;
}
