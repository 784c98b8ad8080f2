// The tint pass of PageTheme: one pass over the pixels, device RGB without a gamma step.
#include "PageTheme.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The Color blend of a pixel over its own inverse: the inverse's lightness (Lum = 0.30 R + 0.59 G
// + 0.11 B) with the pixel's hue and saturation, clipped into range along the grey axis.
void keepHue(float c[3])
{
    const auto lum = [](const float v[3]) { return 0.30f * v[0] + 0.59f * v[1] + 0.11f * v[2]; };
    const float d = (1 - lum(c)) - lum(c);
    for (int i = 0; i < 3; ++i)
        c[i] += d;
    const float l = lum(c);
    const float n = std::min({c[0], c[1], c[2]}), x = std::max({c[0], c[1], c[2]});
    if (n < 0)
        for (int i = 0; i < 3; ++i)
            c[i] = l + (c[i] - l) * l / (l - n);
    if (x > 1)
        for (int i = 0; i < 3; ++i)
            c[i] = l + (c[i] - l) * (1 - l) / (x - l);
}

int byte(float v) { return std::clamp(int(std::lround(v * 255)), 0, 255); }

} // namespace

void PageTheme::tint(QImage &image, const QRect &area, bool colours) const
{
    if (m_case == auto_ || m_case == normal)
        return;
    const QRect r = area.intersected(image.rect());
    if (r.isEmpty())
        return;
    // Red first in memory, as a page is drawn: reordered while tinted, with no pass of its own.
    const bool redFirst = image.format() == QImage::Format_RGBX8888 && r == image.rect();
    if (!redFirst && image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32
        && image.format() != QImage::Format_ARGB32_Premultiplied)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);

    // A component c (after inversion for a dark theme) becomes from + c × (to − from): white paper, black ink.
    const bool inverts = isDark();
    const Tone from = inverts ? paperTone() : inkTone(), to = inverts ? inkTone() : paperTone();
    const float base[3] = {float(from.r), float(from.g), float(from.b)};
    const float span[3] = {float(to.r - from.r), float(to.g - from.g), float(to.b - from.b)};
    // Grey pixels need no blend: a table per channel.
    std::array<std::array<uchar, 256>, 3> map;
    for (int ch = 0; ch < 3; ++ch)
        for (int v = 0; v < 256; ++v) {
            const float c = inverts ? 1 - v / 255.0f : v / 255.0f;
            map[ch][v] = uchar(byte(base[ch] + c * span[ch]));
        }

    const auto tinted = [&](QRgb p) {
        if (redFirst) {
            const auto *bytes = reinterpret_cast<const uchar *>(&p);
            p = qRgb(bytes[0], bytes[1], bytes[2]);
        }
        const int red = qRed(p), green = qGreen(p), blue = qBlue(p);
        if (!inverts || !colours || (red == green && green == blue))
            return qRgba(map[0][red], map[1][green], map[2][blue], qAlpha(p));
        float c[3] = {red / 255.0f, green / 255.0f, blue / 255.0f};
        keepHue(c);
        return qRgba(byte(base[0] + c[0] * span[0]), byte(base[1] + c[1] * span[1]), byte(base[2] + c[2] * span[2]),
                     qAlpha(p));
    };
    // A page is mostly long runs of one colour (its paper): each run is worked out once.
    QRgb last = reinterpret_cast<const QRgb *>(image.scanLine(r.top()))[r.left()];
    QRgb lastTinted = tinted(last);
    for (int y = r.top(); y <= r.bottom(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = line[x];
            if (p != last) {
                last = p;
                lastTinted = tinted(p);
            }
            line[x] = lastTinted;
        }
    }
    if (redFirst)
        image.reinterpretAsFormat(QImage::Format_RGB32);
}
