#include <TavixCore/ReaderPalette.h>

#include <Foundation/Numbers.h>
#include <Foundation/Text.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr ReaderRGB white{255, 255, 255};
constexpr ReaderRGB black{0, 0, 0};

double linear(quint8 channel)
{
    const double v = channel / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

quint8 mix(quint8 s, quint8 o, double t) { return quint8(std::clamp(std::round(s + (o - s) * t), 0.0, 255.0)); }

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

std::optional<ReaderRGB> ReaderRGB::fromHex(const QString &text)
{
    const QString kept = Text::trimSpaces(text);
    QStringView digits = kept;
    if (digits.startsWith(u'#'))
        digits = digits.mid(1);
    if (digits.size() != 6)
        return std::nullopt;
    int value = 0;
    for (QChar c : digits) {
        const int d = hexDigit(c);
        if (d < 0)
            return std::nullopt;
        value = value * 16 + d;
    }
    return ReaderRGB{quint8(value >> 16), quint8((value >> 8) & 0xFF), quint8(value & 0xFF)};
}

QString ReaderRGB::hex() const { return Numbers::format("#%02X%02X%02X", r, g, b); }

double ReaderRGB::luminance() const { return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b); }

double ReaderRGB::contrast(const ReaderRGB &other) const
{
    const double a = luminance(), b = other.luminance();
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

ReaderRGB ReaderRGB::mixed(const ReaderRGB &other, double t) const
{
    return {mix(r, other.r, t), mix(g, other.g, t), mix(b, other.b, t)};
}

ReaderRGB ReaderRGB::reaching(double target, const ReaderRGB &background, const ReaderRGB &direction) const
{
    for (int i = 0; i <= 20; ++i) {
        const ReaderRGB candidate = mixed(direction, i / 20.0);
        if (candidate.contrast(background) >= target)
            return candidate;
    }
    return direction;
}

ReaderPalette::ReaderPalette(const ReaderRGB &page, const ReaderRGB &givenText) : page(page)
{
    isDark = page.contrast(white) > page.contrast(black);
    const ReaderRGB extreme = isDark ? white : black;
    const ReaderRGB opposite = isDark ? black : white;
    text = givenText.reaching(4.5, page, extreme);
    dim = text.mixed(page, 0.3).reaching(4.5, page, extreme);
    rule = text.mixed(page, 0.8);
    const ReaderRGB hue = isDark ? ReaderRGB{91, 127, 199} : ReaderRGB{255, 208, 64};
    now = page.mixed(hue, isDark ? 0.45 : 0.4).reaching(4.5, extreme, opposite);
    nowText = text.reaching(4.5, now, now.contrast(white) > now.contrast(black) ? white : black);
    nowEdge = (isDark ? ReaderRGB{138, 180, 248} : ReaderRGB{201, 154, 0}).reaching(3, page, extreme);
}

ReaderPalette::ReaderPalette(const std::optional<QString> &pageHex, const std::optional<QString> &textHex)
    : ReaderPalette(pageHex ? ReaderRGB::fromHex(*pageHex).value_or(defaultPage) : defaultPage,
                    textHex ? ReaderRGB::fromHex(*textHex).value_or(defaultText) : defaultText)
{
}

QString ReaderPalette::css() const
{
    return u":root[data-theme=\"custom\"] { --text: "_qs + text.hex() + u"; --page: "_qs + page.hex()
         + u"; --dim: "_qs + dim.hex() + u"; --rule: "_qs + rule.hex() + u"; --now: "_qs + now.hex()
         + u"; --now-text: "_qs + nowText.hex() + u"; --now-edge: "_qs + nowEdge.hex() + u"; }"_qs;
}

QString ReaderPalette::tone() const
{
    if (isDark)
        return u"dark"_qs;
    return std::min({page.r, page.g, page.b}) < 216 ? u"tinted"_qs : u"light"_qs;
}
