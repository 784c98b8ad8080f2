#pragma once
// The page themes: the paper colour that takes the place of white and the ink colour that takes
// the place of black when Page mode draws a PDF's pages. Colours are device RGB, 0 to 1.

#include <QList>
#include <QString>

#include <optional>

class QColor;
class QImage;
class QRect;

class PageTheme {
public:
    // In menu order; raw values "auto", "normal", "sepia", …
    enum Case { auto_, normal, sepia, grey, dark, dusk, midnight, black };

    struct Tone {
        double r = 0, g = 0, b = 0;
        QColor color() const;
        // sRGB relative luminance.
        double luminance() const;
        bool operator==(const Tone &) const = default;
    };

    constexpr PageTheme(Case value = normal) : m_case(value) {}
    constexpr operator Case() const { return m_case; }

    static QList<PageTheme> allCases();
    // Exact and case-sensitive; nothing for any other string.
    static std::optional<PageTheme> fromRawValue(const QString &raw);
    QString rawValue() const;
    QString id() const { return rawValue(); }
    QString name() const;

    Tone inkTone() const;
    Tone paperTone() const;
    QColor paper() const;
    // Behind the pages; none for auto and normal (the window's own background then).
    std::optional<QColor> backdrop() const;

    // Paper darker than ink.
    bool isDark() const;
    // Of ink against paper, 1 to 21.
    double contrast() const;
    // auto becomes dark or normal by the system's appearance; other themes stay.
    PageTheme resolved(bool systemDark) const;
    // The menus put a separator before these (normal and dark).
    bool startsGroup() const;
    // The menu image: 18 × 14 points of paper with two bars of ink; auto shows light and dark halves.
    QImage swatch(double devicePixelRatio = 1) const;

    // Recolours the opaque pixels of `area` in place: white becomes paper, black ink. A dark theme
    // inverts the lightness; with `colours` it keeps each pixel's hue and saturation too (the
    // non-separable Color blend of the plain pixel over its inverse). auto and normal touch nothing;
    // an RGBX8888 image tinted whole comes out RGB32; an image of another format than (A)RGB32 is
    // made ARGB32_Premultiplied first.
    void tint(QImage &image, const QRect &area, bool colours) const;

private:
    Case m_case;
};
