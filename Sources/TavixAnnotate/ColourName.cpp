/*
 * Names a colour by brightness first, then by how far its components differ, and last by hue, and
 * writes the same components as hexadecimal.
 */
#include "ColourName.h"

#include <algorithm>
#include <cmath>

namespace {

QString name(double r, double g, double b)
{
    const double max = std::max({r, g, b}), min = std::min({r, g, b});
    if (max < 0.2)
        return QStringLiteral("black");
    const double d = max - min;
    if (d < 0.12)
        return max > 0.9 ? QStringLiteral("white") : QStringLiteral("gray");
    // The difference is at least 0.12 here, so the division is sound. For (1, 0.8, 0) the result
    // is 0.8, a hue of 48, which is yellow.
    const double h = max == r ? (g - b) / d : max == g ? (b - r) / d + 2 : (r - g) / d + 4;
    double hue = std::fmod(h * 60, 360.0);
    if (hue < 0)
        hue += 360;
    static const std::pair<double, const char *> bands[] = {{15, "orange"}, {45, "yellow"}, {70, "green"},
                                                            {170, "blue"}, {255, "purple"}, {310, "pink"},
                                                            {345, "red"}};
    // Bands are in ascending order and the last start reached wins; hues below 15 reach none and
    // stay red.
    const char *found = "red";
    for (const auto &[start, band] : bands)
        if (start <= hue)
            found = band;
    return QString::fromLatin1(found);
}

QString hexByte(double component)
{
    // Out-of-range components are clamped; 0.5 gives 127.5, rounded to 128, written as 80.
    const int value = int(std::round(std::clamp(component, 0.0, 1.0) * 255));
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

namespace ColourName {

std::pair<QString, QString> of(const PdfColor &color)
{
    const double r = color.red, g = color.green, b = color.blue;
    return {name(r, g, b), QLatin1Char('#') + hexByte(r) + hexByte(g) + hexByte(b)};
}

} // namespace ColourName
