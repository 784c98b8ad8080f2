#pragma once
// Small helpers shared by the analyser's stages.

#include <TavixCore/Book.h>

#include <Foundation/Text.h>

#include <QList>
#include <algorithm>
#include <cmath>
#include <limits>

namespace Layout {

// Characters as a reader sees them.
inline qsizetype chars(QStringView text) { return Text::graphemeCount(text); }

// Properties of a text's first character (its first code point); false for an empty text.
inline char32_t firstCodePoint(QStringView text)
{
    if (text.isEmpty())
        return 0;
    if (text[0].isHighSurrogate() && text.size() > 1 && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[0], text[1]);
    return text[0].unicode();
}
inline bool startsLower(QStringView text) { return !text.isEmpty() && Text::isLower(firstCodePoint(text)); }
inline bool startsUpper(QStringView text) { return !text.isEmpty() && Text::isUpper(firstCodePoint(text)); }
inline bool startsNumeric(QStringView text) { return !text.isEmpty() && Text::isNumeric(firstCodePoint(text)); }

// Halves away from zero, to the nearest half point.
inline double halfPoint(double size) { return std::round(size * 2) / 2; }

// An ascending order that stays a strict weak order when NaN turns up: NaN sorts last.
inline bool ascending(double a, double b) { return !std::isnan(a) && (std::isnan(b) || a < b); }

// Stable sort by a real key.
template <typename T, typename Key>
void sortBy(QList<T> &list, Key key)
{
    std::stable_sort(list.begin(), list.end(), [&](const T &a, const T &b) { return ascending(key(a), key(b)); });
}

template <typename T, typename Key>
QList<T> sortedBy(QList<T> list, Key key)
{
    sortBy(list, key);
    return list;
}

// Extremes of a real key that skip NaN; `none` when nothing is left.
template <typename Range, typename Key>
double smallest(const Range &items, Key key, double none = std::numeric_limits<double>::infinity())
{
    double best = none;
    bool found = false;
    for (const auto &item : items) {
        const double v = key(item);
        if (!std::isnan(v) && (!found || v < best)) {
            best = v;
            found = true;
        }
    }
    return best;
}

template <typename Range, typename Key>
double largest(const Range &items, Key key, double none = -std::numeric_limits<double>::infinity())
{
    double best = none;
    bool found = false;
    for (const auto &item : items) {
        const double v = key(item);
        if (!std::isnan(v) && (!found || v > best)) {
            best = v;
            found = true;
        }
    }
    return best;
}

// The element at count / 2 of the values sorted ascending: the upper median. Needs a value.
inline double upperMedian(QList<double> values)
{
    std::stable_sort(values.begin(), values.end(), ascending);
    return values.at(values.size() / 2);
}

} // namespace Layout
