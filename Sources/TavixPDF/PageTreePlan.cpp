/*
 * Turns a typed page list into page indices, refusing the whole text at the first flaw. Numbers
 * are parsed as 64-bit values and become int only after they are known to lie within the page
 * count.
 */
#include "PageTreePlan.h"

#include <QSet>
#include <QStringList>

#include <charconv>

namespace PageTree {

namespace {

bool isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

std::optional<qint64> pageNumber(QString piece)
{
    qsizetype begin = 0;
    qsizetype end = piece.size();
    while (begin < end && isBlank(piece.at(begin)))
        ++begin;
    while (end > begin && isBlank(piece.at(end - 1)))
        --end;
    // One plus sign is dropped here because std::from_chars does not accept it.
    if (begin < end && piece.at(begin) == u'+')
        ++begin;
    if (begin == end)
        return std::nullopt;
    QByteArray digits;
    for (qsizetype i = begin; i < end; ++i) {
        const QChar c = piece.at(i);
        if (c < u'0' || c > u'9')
            return std::nullopt;
        digits += char(c.unicode());
    }
    qint64 value = 0;
    const auto [ptr, ec] = std::from_chars(digits.constData(), digits.constData() + digits.size(), value);
    // Catches numbers too large for 64 bits.
    if (ec != std::errc() || ptr != digits.constData() + digits.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<QList<int>> pages(const QString &text, int count)
{
    QList<int> result;
    QSet<int> seen;
    QString normalised = text;
    normalised.replace(u';', u',');
    // Empty items are skipped, so a doubled or trailing comma does no harm.
    for (QString item : normalised.split(u',', Qt::SkipEmptyParts)) {
        item.replace(QChar(0x2013), u'-');
        const QStringList pieces = item.split(u'-');
        if (pieces.size() > 2)
            return std::nullopt;
        const auto first = pageNumber(pieces.first());
        // A single number is its own first and last piece, so 7 is read as 7-7. The range 1-3
        // gives the indices 0, 1 and 2.
        const auto last = pageNumber(pieces.last());
        if (!first || !last || *first < 1 || *first > *last || *last > count)
            return std::nullopt;
        for (qint64 page = *first - 1; page < *last; ++page) {
            if (seen.contains(int(page)))
                return std::nullopt;
            seen.insert(int(page));
            result.append(int(page));
        }
    }
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

} // namespace PageTree
