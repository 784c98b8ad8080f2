/*
 * Paints text lines as solid boxes whose colour encodes the line's index, and finds the lines
 * again by decoding the pixels of a picture. inkPage writes that code and readInk reads it, so
 * both need the same list in the same order, and colourOf and indexOf must stay inverses. readInk
 * passes pixel boxes and a fitted slant to lineAt, which turns them into fractions of the picture
 * with y up.
 */
#include "ScriptedRecognizer.h"

#include <QPainter>
#include <cmath>
#include <map>
#include <vector>

std::function<std::unique_ptr<Ocr::Recognizer>()> following(ScriptedRecognizer::Script script)
{
    return [script] { return std::make_unique<ScriptedRecognizer>(script); };
}

namespace {

// Line i is drawn in red i + 1 over green (i + 1) / 256 with blue 0x40, a blue that blends with
// white never give exactly.
QRgb colourOf(int index)
{
    return qRgb((index + 1) & 0xff, ((index + 1) >> 8) & 0xff, 0x40);
}

// Index 299 is drawn as red 44, green 1 (300 = 256 + 44) and comes back as 44 + 256 - 1. Red and
// green both 0 give -1, no line.
int indexOf(QRgb pixel)
{
    if (qBlue(pixel) != 0x40)
        return -1;
    return qRed(pixel) + (qGreen(pixel) << 8) - 1;
}

} // namespace

QImage inkPage(QSize size, const QList<InkLine> &lines, double angle)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Points pass through these steps last to first: centre to the origin, turn, back again.
    painter.translate(size.width() / 2.0, size.height() / 2.0);
    painter.rotate(-angle * 180 / M_PI);
    painter.translate(-size.width() / 2.0, -size.height() / 2.0);
    for (int i = 0; i < lines.size(); ++i)
        painter.fillRect(lines[i].rect, QColor(colourOf(i)));
    painter.end();
    return image;
}

Ocr::Recognition readInk(const QImage &picture, const QList<InkLine> &lines)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    struct Seen {
        // right and bottom are exclusive: a lone pixel at x = 5 gives left 5, right 6, width 1.
        int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
        std::map<int, int> lowest; // column → lowest row
    };
    std::map<int, Seen> seen;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int i = indexOf(row[x]);
            if (i < 0 || i >= lines.size())
                continue;
            Seen &s = seen[i];
            s.left = std::min(s.left, x);
            s.right = std::max(s.right, x + 1);
            s.top = std::min(s.top, y);
            s.bottom = std::max(s.bottom, y + 1);
            // Rows run downward, so the last write to a column is its lowest pixel.
            s.lowest[x] = y;
        }
    }
    Ocr::Recognition result{Ocr::Recognition::Status::recognized, {}};
    for (const auto &[i, s] : seen) {
        // The slant of the lowest pixels, fitted by least squares (y down in the picture).
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (const auto &[x, y] : s.lowest) {
            n += 1;
            sx += x;
            sy += y;
            sxx += double(x) * x;
            sxy += double(x) * y;
        }
        const double denominator = n * sxx - sx * sx;
        // A single column has denominator 0 and counts as level. Pixels (0, 10) and (1, 9) give
        // slope -1, negated below into a rising slant of 45 degrees.
        const double slope = denominator > 0 ? (n * sxy - sx * sy) / denominator : 0;
        result.lines.append(lineAt(lines[i].text, QRectF(QPointF(s.left, s.top), QPointF(s.right, s.bottom)), image.size(),
                                   std::atan(-slope)));
    }
    return result;
}

Ocr::Line lineAt(const QString &text, const QRectF &rect, QSize picture, double slant)
{
    const double w = picture.width();
    const double h = picture.height();
    Ocr::Line line;
    line.text = text;
    line.box = {rect.x() / w, 1 - rect.bottom() / h, rect.width() / w, rect.height() / h};
    // The baseline runs along the box's bottom at the given angle, in picture pixels.
    const double run = rect.width();
    line.bottomLeft = {rect.x() / w, 1 - rect.bottom() / h};
    // A positive slant raises the right end, as y is flipped here.
    line.bottomRight = {(rect.x() + run) / w, 1 - (rect.bottom() - run * std::tan(slant)) / h};
    return line;
}
