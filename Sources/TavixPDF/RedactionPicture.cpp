// A marked page made into a picture: drawn at 3 pixels per point with its marks black, kept only
// as the JPEG it round-trips through, and given back the text recognition reads on that picture.
#include "Redaction.h"

#include "PageOCR.h"
#include "RedactionChecks.h"
#include "TextLayerRecognition.h"
#include "TextLayerWriter.h"

#include <Pdf/PdfDocument.h>
#include <Pdf/PdfDrawing.h>
#include <Pdf/PdfFailure.h>

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>

namespace Redaction {

namespace {

constexpr double pixelsPerPoint = 3;
constexpr qint64 maximumPixels = 59'999'999;

// Fills the marks (on the picture, y up), each grown by `grow` pixels, on a bitmap of the picture.
void paintMarks(QImage &bitmap, const Shown &where, Qt::GlobalColor colour, double grow)
{
    QPainter painter(&bitmap);
    const double h = where.size.height();
    for (const QRectF &m : where.marks)
        painter.fillRect(QRectF(pixelsPerPoint * m.x(), pixelsPerPoint * (h - m.y() - m.height()),
                                pixelsPerPoint * m.width(), pixelsPerPoint * m.height())
                             .adjusted(-grow, -grow, grow, grow),
                         colour);
}

std::optional<QByteArray> jpegOf(const QImage &bitmap, int quality)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(bitmap))
        return std::nullopt;
    return jpeg;
}

// The page at 3 pixels per point, RGB on white, its marks (on the picture, y up) opaque black,
// encoded as JPEG at quality 82; none when it cannot be made. The bitmap lives only in here.
std::optional<QByteArray> markedJpeg(const PdfPage &page, const Shown &where, QSize pixels)
{
    PdfRenderOptions options;
    options.scale = pixelsPerPoint;
    options.region = QRectF(QPointF(0, 0), where.size);
    options.annotations = false;
    QImage bitmap;
    try {
        bitmap = page.render(options);
    } catch (const PdfFailure &) {
        return std::nullopt;
    }
    if (bitmap.size() != pixels)
        return std::nullopt;
    paintMarks(bitmap, where, Qt::black, 0);
    return jpegOf(bitmap, 82);
}

// The picture the copy shows with its marks painted white (grown by 2 pixels, past the JPEG's
// ringing at their edges), as JPEG at quality 95: recognition reads a box at a line's start as
// letters, or loses the rest of the line to it. None when it cannot be made.
std::optional<QByteArray> whitenedJpeg(const QByteArray &jpeg, const Shown &where)
{
    QImage picture = QImage::fromData(jpeg, "jpeg");
    if (picture.isNull())
        return std::nullopt;
    picture = picture.convertToFormat(QImage::Format_RGB32);
    paintMarks(picture, where, Qt::white, 2);
    return jpegOf(picture, 95);
}

// Whether the JPEG decodes to a picture of `pixels`.
bool decodes(const QByteArray &jpeg, QSize pixels)
{
    QBuffer buffer;
    buffer.setData(jpeg);
    QImageReader reader(&buffer, "jpeg");
    return reader.canRead() && reader.size() == pixels;
}

// The quarter turn, clockwise in degrees, that brings the page's text upright as the page is
// shown: against the way most of its characters run. 0 for a page without text, which is taken
// to be shown upright as scans are.
int uprightTurn(const PdfPage &page)
{
    std::array<qsizetype, 4> runs{}; // characters running right, down, left and up as shown
    try {
        const PdfPageText text = page.text();
        const PdfMatrix toShown = page.geometry().transform(PdfSpace::user, PdfSpace::displayDown);
        for (const PdfTextLine &line : text.lines()) {
            QRectF first;
            QRectF last;
            for (int i = line.range.start; i < line.range.end(); ++i) {
                const QRectF bounds = text.characterBounds(i);
                if (bounds.isEmpty())
                    continue;
                if (first.isNull())
                    first = bounds;
                last = bounds;
            }
            const QPointF run = toShown.map(last.center()) - toShown.map(first.center());
            if (run.isNull())
                continue;
            const int way = std::abs(run.x()) >= std::abs(run.y()) ? (run.x() > 0 ? 0 : 2) : (run.y() > 0 ? 1 : 3);
            runs[way] += line.range.length;
        }
    } catch (const PdfFailure &) {
        return 0;
    }
    const auto most = std::max_element(runs.begin(), runs.end());
    return *most == 0 ? 0 : (4 - int(most - runs.begin())) % 4 * 90;
}

// The words of three letters or more a text gives, case and ligatures aside.
QSet<QString> wordsOf(const QString &text)
{
    static const QRegularExpression notLetter(QStringLiteral("[^\\p{L}]+"));
    QSet<QString> words;
    for (const QString &word : normalized(text).split(notLetter, Qt::SkipEmptyParts))
        if (word.size() >= 3)
            words.insert(word);
    return words;
}

// Whether the recognised lines give back at least half the words the page shows outside its
// marks. A page of fewer than 20 such words is not judged: it may well be mostly pictures.
bool usable(const QList<TextLayer::Line> &lines, const PdfPage &page, const QList<QRectF> &marks)
{
    QString outside;
    try {
        outside = textOutside(page, marks);
    } catch (const PdfFailure &) {
        return true;
    }
    const QSet<QString> shown = wordsOf(outside);
    if (shown.size() < 20)
        return true;
    QString read;
    for (const TextLayer::Line &line : lines)
        read += line.text + QLatin1Char(' ');
    const QSet<QString> found = wordsOf(read);
    const auto given = std::count_if(shown.begin(), shown.end(), [&](const QString &word) { return found.contains(word); });
    return 2 * given >= shown.size();
}

} // namespace

std::optional<QByteArray> sheet(QSizeF size, const QByteArray &jpeg, const QList<TextLayer::Line> &lines, int turn)
{
    try {
        PdfDrawing drawing;
        const QRectF page(QPointF(0, 0), size);
        drawing.beginPage(page);
        drawing.drawJpeg(page, jpeg);
        // The lines lie on the picture turned upright; the sheet's own space is what gets written.
        const PdfPageGeometry upright(page, page, turn);
        drawing.concat(upright.drawingTransform(QRectF(QPointF(0, 0), upright.displaySize())).inverted());
        TextLayer::drawLines(drawing, lines, upright.displaySize().height());
        drawing.endPage();
        return drawing.finish();
    } catch (const PdfFailure &) {
        return std::nullopt;
    }
}

std::optional<Picture> picture(const PdfPage &page, const QList<QRectF> &marks)
{
    const Shown where = shown(marks, page);
    const QSize pixels(int(std::round(pixelsPerPoint * where.size.width())), int(std::round(pixelsPerPoint * where.size.height())));
    if (pixels.width() <= 0 || pixels.height() <= 0 || qint64(pixels.width()) * pixels.height() > maximumPixels)
        return std::nullopt;
    const std::optional<QByteArray> jpeg = markedJpeg(page, where, pixels);
    if (!jpeg || !decodes(*jpeg, pixels))
        return std::nullopt;

    // The page is read back from the picture as the copy will show it, its marks blank.
    const std::optional<QByteArray> plain = sheet(where.size, *jpeg, {});
    const std::optional<QByteArray> whitened = whitenedJpeg(*jpeg, where);
    const std::optional<QByteArray> readable = whitened ? sheet(where.size, *whitened, {}) : std::nullopt;
    if (!plain || !readable)
        return std::nullopt;
    // It is recognised turned so that its text stands upright: sideways text reads as garbage.
    const int turn = uprightTurn(page);
    QList<TextLayer::Line> lines;
    bool read = false;
    try {
        const PdfDocument shown = PdfDocument::fromBytes(*readable);
        shown.page(0).setRotation(turn);
        const PdfPage sheetPage = shown.page(0);
        // Only this recognition's own reads count: another window's lost page is not this one's.
        PageOCR::Tally tally;
        lines = TextLayer::recognize(sheetPage);
        read = tally.lost() == 0 && tally.unavailable() == 0;
    } catch (const PdfFailure &) {
        return std::nullopt;
    }
    // Text that is not the page's is no reading of it.
    if (read && !usable(lines, page, marks))
        return Picture{*plain, false};
    if (read && !lines.isEmpty()) {
        if (const std::optional<QByteArray> withText = sheet(where.size, *jpeg, lines, turn))
            return Picture{*withText, true};
        return Picture{*plain, false};
    }
    return Picture{*plain, read};
}

} // namespace Redaction
