// Whole-page recognition: straightening, band re-reads, font sizes and reading order.

#include "PageOCR.h"

#include <Foundation/Text.h>

#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace {

constexpr qsizetype longText = 19;
// A page whose lines lean by more than this is straightened before it is read again.
constexpr double leanLimit = 0.002617993877991494; // 0.15 degrees

} // namespace

QList<TextSegment> PageOCR::lines(const QImage &image, double width, double height, bool straight)
{
    const QList<Read> first = read(image, width, height);

    QList<double> slants;
    for (const Read &r : first) {
        if (Text::graphemeCount(r.segment.text) > longText)
            slants.append(r.slant);
    }
    std::sort(slants.begin(), slants.end());

    if (!slants.isEmpty()) {
        const double median = slants[slants.size() / 2];
        if (std::abs(median) > leanLimit) {
            const QImage turned = rotated(image, -median);
            if (!turned.isNull()) {
                const QList<TextSegment> found = ordered(sized(banded(turned, std::nullopt, width, height)), width);
                if (straight)
                    return cleared(found, width);
                // Back onto the page as scanned: each box turns about the page's centre.
                const double cx = width / 2;
                const double cy = height / 2;
                const double c = std::cos(median);
                const double s = std::sin(median);
                QList<TextSegment> back = found;
                for (TextSegment &segment : back) {
                    Box &b = segment.box;
                    const double dx = b.x + b.width / 2 - cx;
                    const double dy = cy - (b.y + b.height / 2);
                    b.x = cx + c * dx - s * dy - b.width / 2;
                    b.y = cy - (s * dx + c * dy) - b.height / 2;
                }
                return back;
            }
        }
    }

    QList<TextSegment> firstSegments;
    for (const Read &r : first)
        firstSegments.append(r.segment);
    const QList<TextSegment> found = ordered(sized(banded(image, firstSegments, width, height)), width);
    return straight ? cleared(found, width) : found;
}

QList<TextSegment> PageOCR::sized(const QList<TextSegment> &segments)
{
    QList<double> estimates;
    QList<double> heights;
    for (const TextSegment &s : segments) {
        const qsizetype count = Text::graphemeCount(s.text);
        if (count > longText) {
            estimates.append(s.box.width / double(count) * 2.2);
            heights.append(s.box.height);
        }
    }
    if (estimates.isEmpty())
        return segments;
    std::sort(estimates.begin(), estimates.end());
    std::sort(heights.begin(), heights.end());
    const double S = estimates[estimates.size() / 2];
    const double M = heights[heights.size() / 2];

    QList<TextSegment> out = segments;
    for (TextSegment &s : out) {
        const qsizetype count = Text::graphemeCount(s.text);
        const double e = count > 0 ? s.box.width / double(count) * 2.2 : 0;
        if (count < 8 || (0.82 < e / S && e / S < 1.22)) {
            s.fontSize = std::round(2 * S) / 2;
            if (s.box.height > M * 1.15) {
                s.box.y += (s.box.height - M) / 2;
                s.box.height = M;
            }
        } else {
            s.fontSize = std::round(2 * e) / 2;
        }
    }
    return out;
}

QImage PageOCR::rotated(const QImage &image, double angle)
{
    QImage out(image.size(), QImage::Format_RGB32);
    if (out.isNull())
        return {};
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double cx = image.width() / 2.0;
    const double cy = image.height() / 2.0;
    // Counter-clockwise with y up is clockwise-negative with y down, as QPainter measures.
    painter.translate(cx, cy);
    painter.rotate(-angle * 180 / M_PI);
    painter.translate(-cx, -cy);
    painter.drawImage(0, 0, image);
    painter.end();
    return out;
}
