#pragma once
// The custom reader theme: a page and a text colour turned into the seven colours of the reader
// page, each pushed toward black or white until it reaches its WCAG contrast.

#include <QString>
#include <optional>

struct ReaderRGB {
    quint8 r = 0, g = 0, b = 0;

    // "#1A1A1A", "1a1a1a", " #1A1a1A\t"; nothing for any other form.
    static std::optional<ReaderRGB> fromHex(const QString &text);
    QString hex() const; // "#" and six upper-case digits

    double luminance() const;
    double contrast(const ReaderRGB &other) const;
    // t of the way toward `other`, channel by channel; 0 ≤ t ≤ 1.
    ReaderRGB mixed(const ReaderRGB &other, double t) const;
    // The first colour on the way toward `direction`, in twentieths, with at least `target`
    // contrast against `background`; `direction` itself when none has.
    ReaderRGB reaching(double target, const ReaderRGB &background, const ReaderRGB &direction) const;

    friend bool operator==(const ReaderRGB &, const ReaderRGB &) = default;
};

struct ReaderPalette {
    static constexpr ReaderRGB defaultPage{250, 250, 247};
    static constexpr ReaderRGB defaultText{26, 26, 26};

    ReaderPalette(const ReaderRGB &page, const ReaderRGB &text);
    // Missing or unreadable colours fall back to the defaults.
    ReaderPalette(const std::optional<QString> &pageHex, const std::optional<QString> &textHex);

    ReaderRGB page, text, dim, rule, now, nowText, nowEdge;
    bool isDark = false;

    // The custom theme's rule for the reader page.
    QString css() const;
    // "dark", "tinted" or "light".
    QString tone() const;
    bool isTinted() const { return tone() == u"tinted"; }
    ReaderRGB equationInk() const { return isDark ? ReaderRGB{255, 255, 255} : ReaderRGB{0, 0, 0}; }

    friend bool operator==(const ReaderPalette &, const ReaderPalette &) = default;
};
