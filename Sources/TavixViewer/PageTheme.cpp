#include "PageTheme.h"

#include "RawValues.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>

namespace {

struct Row {
    const char16_t *raw;
    const char16_t *name;
    PageTheme::Tone ink, paper;
    std::optional<PageTheme::Tone> backdrop;
};

// In the order of PageTheme::Case.
const std::array<Row, 8> table{{
    {u"auto", u"Automatic", {0, 0, 0}, {1, 1, 1}, std::nullopt},
    {u"normal", u"Light", {0, 0, 0}, {1, 1, 1}, std::nullopt},
    {u"sepia", u"Sepia", {0.23, 0.17, 0.10}, {0.98, 0.93, 0.82}, PageTheme::Tone{0.8428, 0.7998, 0.7052}},
    {u"grey", u"Grey", {0.10, 0.10, 0.10}, {0.86, 0.86, 0.85}, PageTheme::Tone{0.6708, 0.6708, 0.663}},
    {u"dark", u"Dark", {0.88, 0.88, 0.87}, {0.11, 0.11, 0.12}, PageTheme::Tone{0.0605, 0.0605, 0.066}},
    {u"dusk", u"Dusk", {0.90, 0.84, 0.74}, {0.13, 0.11, 0.09}, PageTheme::Tone{0.0715, 0.0605, 0.0495}},
    {u"midnight", u"Midnight", {0.80, 0.85, 0.92}, {0.07, 0.09, 0.13}, PageTheme::Tone{0.0385, 0.0495, 0.0715}},
    {u"black", u"Black", {0.80, 0.80, 0.80}, {0, 0, 0}, PageTheme::Tone{0.07, 0.07, 0.07}},
}};

double linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

} // namespace

QColor PageTheme::Tone::color() const { return QColor::fromRgbF(float(r), float(g), float(b)); }

double PageTheme::Tone::luminance() const { return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b); }

QList<PageTheme> PageTheme::allCases() { return {auto_, normal, sepia, grey, dark, dusk, midnight, black}; }

std::optional<PageTheme> PageTheme::fromRawValue(const QString &raw) { return caseWithRawValue<PageTheme>(raw); }

QString PageTheme::rawValue() const { return QString::fromUtf16(table[m_case].raw); }
QString PageTheme::name() const { return QString::fromUtf16(table[m_case].name); }
PageTheme::Tone PageTheme::inkTone() const { return table[m_case].ink; }
PageTheme::Tone PageTheme::paperTone() const { return table[m_case].paper; }
QColor PageTheme::paper() const { return paperTone().color(); }

std::optional<QColor> PageTheme::backdrop() const
{
    if (const auto &tone = table[m_case].backdrop)
        return tone->color();
    return std::nullopt;
}

bool PageTheme::isDark() const { return paperTone().luminance() < inkTone().luminance(); }

double PageTheme::contrast() const
{
    const double lp = paperTone().luminance(), li = inkTone().luminance();
    return (std::max(lp, li) + 0.05) / (std::min(lp, li) + 0.05);
}

PageTheme PageTheme::resolved(bool systemDark) const
{
    if (m_case != auto_)
        return *this;
    return systemDark ? dark : normal;
}

bool PageTheme::startsGroup() const { return m_case == normal || m_case == dark; }

QImage PageTheme::swatch(double devicePixelRatio) const
{
    const QRectF r(0, 0, 18, 14);
    QImage image(int(std::ceil(r.width() * devicePixelRatio)), int(std::ceil(r.height() * devicePixelRatio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn with the origin at the bottom left, y up.
    painter.translate(0, r.height());
    painter.scale(1, -1);
    QPainterPath outline;
    outline.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    const auto paint = [&](PageTheme theme, const QRectF &clip) {
        painter.save();
        painter.setClipRect(clip);
        painter.setClipPath(outline, Qt::IntersectClip);
        painter.fillRect(r, theme.paper());
        QPainterPath bars;
        bars.addRoundedRect(QRectF(4, 8, 10, 1.5), 0.75, 0.75);
        bars.addRoundedRect(QRectF(4, 4.5, 7, 1.5), 0.75, 0.75);
        painter.fillPath(bars, theme.inkTone().color());
        painter.restore();
    };
    if (m_case == auto_) {
        const double midX = r.center().x();
        paint(normal, QRectF(0, 0, midX, r.height()));
        paint(dark, QRectF(midX, 0, midX, r.height()));
    } else {
        paint(*this, r);
    }
    QColor grey(128, 128, 128);
    grey.setAlphaF(0.55f);
    painter.setPen(QPen(grey, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    return image;
}
