#include "OverviewMove.h"

#include "RawValues.h"

#include <Foundation/Defaults.h>

#include <algorithm>
#include <climits>
#include <cmath>

QList<OverviewMove> OverviewMove::allCases() { return {left, right, up, down, first, last}; }

std::optional<OverviewMove> OverviewMove::fromRawValue(const QString &raw) { return caseWithRawValue<OverviewMove>(raw); }

QString OverviewMove::rawValue() const
{
    static const char *const raw[] = {"left", "right", "up", "down", "first", "last"};
    return QLatin1String(raw[m_case]);
}

int OverviewMove::page(int from, int count, int columns) const
{
    if (count < 1)
        return 1;
    // 64 bits: a page plus a huge column count must not overflow.
    const qint64 p = std::clamp(from, 1, count);
    const qint64 c = columns < 2 ? 1 : columns;
    switch (m_case) {
    case left:
        return int(std::max<qint64>(p - 1, 1));
    case right:
        return int(std::min<qint64>(p + 1, count));
    case up:
        return int(p - c > 0 ? p - c : p);
    case down:
        if (p + c <= count)
            return int(p + c);
        // From an earlier row into the shorter last one: its last page.
        return int((p - 1) / c < (count - 1) / c ? count : p);
    case first:
        return 1;
    case last:
        return count;
    }
    return int(p);
}

int OverviewMove::columns(double width, double minimum, double spacing)
{
    if (!(minimum + spacing > 0))
        return 1;
    const double fit = std::floor((width + spacing) / (minimum + spacing));
    if (!(fit >= 1))
        return 1;
    return fit >= double(INT_MAX) ? INT_MAX : int(fit);
}

QList<OverviewSize> OverviewSize::allCases() { return {small, medium, large}; }

std::optional<OverviewSize> OverviewSize::fromRawValue(int raw) { return caseWithRawValue<OverviewSize>(raw); }

QString OverviewSize::name() const
{
    static const char *const names[] = {"Small", "Medium", "Large"};
    return QLatin1String(names[m_case]);
}

int OverviewSize::width() const
{
    static const int widths[] = {128, 176, 256};
    return widths[m_case];
}

int OverviewSize::maxHeight() const { return int(std::round(width() * 300.0 / 176)); }

OverviewSize OverviewSize::stored(const Defaults &defaults)
{
    const QJsonValue value = defaults.object(QLatin1String(key));
    if (value.isUndefined())
        return medium;
    const double whole = value.isDouble() ? std::trunc(value.toDouble()) : 0;
    return whole == 0 ? small : whole == 2 ? large : medium;
}
