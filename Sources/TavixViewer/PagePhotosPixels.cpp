// The pixel tests of PagePhotos: single passes with integer counters, luma without a gamma step.
#include "PagePhotos.h"

#include <array>
#include <cmath>

namespace PagePhotos {
namespace {

double luma(const uchar *p) { return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]; }
bool isDark(const uchar *p) { return luma(p) < 76.5; }
bool isEdgeDark(const uchar *p) { return luma(p) < 114.75; }
bool isBright(const uchar *p) { return luma(p) > 183.6; }
bool isBlack(const uchar *p) { return luma(p) < 38.25; }
int chroma(const uchar *p) { return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}); }

template <class Test>
qint64 count(const uchar *pixels, qsizetype bytesPerRow, Range x, Range y, Test test)
{
    qint64 n = 0;
    for (int row = y.from; row < y.to; ++row) {
        const uchar *p = pixels + row * bytesPerRow + 4 * qsizetype(x.from);
        for (int col = x.from; col < x.to; ++col, p += 4)
            n += test(p);
    }
    return n;
}

template <class Test>
int edges(const uchar *pixels, qsizetype bytesPerRow, int width, int height, Test test)
{
    const int band = std::max(2, int(std::round(0.04 * std::min(width, height))));
    if (2 * band >= width || 2 * band >= height)
        return 0;
    const Range across{0, width}, down{0, height};
    const auto counts = [&](Range x, Range y) {
        return count(pixels, bytesPerRow, x, y, test) >= 0.8 * (qint64(x.size()) * y.size());
    };
    return counts(across, {0, band}) + counts(across, {height - band, height}) + counts({0, band}, down)
        + counts({width - band, width}, down);
}

} // namespace

bool looksLikePaper(const uchar *pixels, qsizetype bytesPerRow, Range x, Range y)
{
    const qint64 all = qint64(x.size()) * y.size();
    return all == 0 || count(pixels, bytesPerRow, x, y, isBright) >= paperShare * all;
}

bool looksDark(const uchar *pixels, qsizetype bytesPerRow, Range x, Range y)
{
    const qint64 all = qint64(x.size()) * y.size();
    return all > 0 && count(pixels, bytesPerRow, x, y, isDark) >= 0.6 * all;
}

int darkEdges(const uchar *pixels, qsizetype bytesPerRow, int width, int height)
{
    return edges(pixels, bytesPerRow, width, height, isEdgeDark);
}

int brightEdges(const uchar *pixels, qsizetype bytesPerRow, int width, int height)
{
    return edges(pixels, bytesPerRow, width, height, isBright);
}

int blackEdges(const uchar *pixels, qsizetype bytesPerRow, int width, int height)
{
    return edges(pixels, bytesPerRow, width, height, isBlack);
}

Colourfulness colour(const uchar *pixels, qsizetype bytesPerRow, int width, int height)
{
    std::array<qint64, 12> bins{};
    qint64 coloured = 0;
    for (int row = 0; row < height; ++row) {
        const uchar *p = pixels + row * bytesPerRow;
        for (int col = 0; col < width; ++col, p += 4) {
            const int c = chroma(p);
            if (c <= 51)
                continue;
            const int r = p[0], g = p[1], b = p[2];
            double h;
            if (r >= g && r >= b)
                h = double(g - b) / c;
            else if (g >= b)
                h = double(b - r) / c + 2;
            else
                h = double(r - g) / c + 4;
            if (h < 0)
                h += 6;
            ++bins[std::min(11, int(2 * h))];
            ++coloured;
        }
    }
    if (coloured == 0)
        return {};
    qint64 most = 0;
    for (int i = 0; i < 12; ++i)
        most = std::max(most, bins[i] + bins[(i + 1) % 12]);
    return {double(coloured) / std::max<qint64>(1, qint64(width) * height), double(most) / coloured};
}

bool isPhotographPage(const uchar *pixels, qsizetype bytesPerRow, int width, int height)
{
    const qint64 all = qint64(width) * height;
    if (all == 0)
        return false;
    if (count(pixels, bytesPerRow, {0, width}, {0, height}, isBright) >= 0.4 * all)
        return false;
    if (brightEdges(pixels, bytesPerRow, width, height) > 1 || blackEdges(pixels, bytesPerRow, width, height) > 1)
        return false;
    const Colourfulness c = colour(pixels, bytesPerRow, width, height);
    return c.share >= photographColour && c.oneHue <= oneHueMost;
}

} // namespace PagePhotos
