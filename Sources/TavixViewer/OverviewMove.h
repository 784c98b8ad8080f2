#pragma once
// The page overview's decisions: where the arrow keys, Home and End lead in a grid of pages, how
// many columns fit, and the three thumbnail sizes with their place in the user defaults.

#include <QList>
#include <QString>

#include <optional>

class Defaults;

class OverviewMove {
public:
    // Raw values "left", "right", "up", "down", "first", "last".
    enum Case { left, right, up, down, first, last };

    constexpr OverviewMove(Case value) : m_case(value) {}
    constexpr operator Case() const { return m_case; }

    static QList<OverviewMove> allCases();
    static std::optional<OverviewMove> fromRawValue(const QString &raw);
    QString rawValue() const;

    // The 1-based page the move leads to from page `from` of `count`, in `columns` columns. Pages
    // outside the document count as its first or last; fewer than 2 columns as 1.
    int page(int from, int count, int columns) const;
    // How many cells of `minimum` points fit across `width` with `spacing` between them; at least 1.
    static int columns(double width, double minimum, double spacing);

private:
    Case m_case;
};

class OverviewSize {
public:
    // Raw values 0, 1, 2.
    enum Case { small, medium, large };

    static constexpr char key[] = "viewer.overviewSize"; // the raw value, as a number

    constexpr OverviewSize(Case value = medium) : m_case(value) {}
    constexpr operator Case() const { return m_case; }

    static QList<OverviewSize> allCases();
    static std::optional<OverviewSize> fromRawValue(int raw);
    int rawValue() const { return int(m_case); }
    QString name() const;
    // Thumbnail width and height limit in points; every size keeps the limit of 300 to 176.
    int width() const;
    int maxHeight() const;

    // medium when nothing is stored; else the stored number's integer part (0 for a value that is
    // not a number): 0 small, 2 large, anything else medium.
    static OverviewSize stored(const Defaults &defaults);

private:
    Case m_case;
};
