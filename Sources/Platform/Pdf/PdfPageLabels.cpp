#include "PdfDocument.h"

#include <QSet>

#include <algorithm>
#include <map>
#include <optional>

namespace {

// Labels longer than this are not made: a hostile /St would otherwise ask for megabytes.
constexpr qint64 maxLabelLength = 4096;

QString roman(qint64 n)
{
    static const struct { int value; const char *digits; } table[] = {
        {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"},
        {50, "l"}, {40, "xl"}, {10, "x"}, {9, "ix"}, {5, "v"}, {4, "iv"}, {1, "i"},
    };
    QString out;
    for (const auto &row : table)
        for (; n >= row.value; n -= row.value)
            out += QLatin1String(row.digits);
    return out;
}

// A, B … Z, AA, BB … ZZ, AAA …
QString letters(qint64 n)
{
    const qint64 times = (n - 1) / 26 + 1;
    return QString(times, QChar(char16_t(u'a' + (n - 1) % 26)));
}

// The label of the page `offset` pages into a range; none when it cannot be made in reasonable size.
std::optional<QString> label(const PdfObject &range, qint64 offset)
{
    const QString prefix = range.value("P").text();
    const qint64 start = std::max<qint64>(1, range.value("St").toInteger(1));
    qint64 n = 0;
    if (__builtin_add_overflow(start, offset, &n))
        return std::nullopt;
    const QByteArray style = range.value("S").name();
    // Roman numerals spend one letter per thousand; letters repeat once per 26.
    if ((style == "r" || style == "R") && n / 1000 > maxLabelLength)
        return std::nullopt;
    if ((style == "a" || style == "A") && (n - 1) / 26 + 1 > maxLabelLength)
        return std::nullopt;
    if (style == "D")
        return prefix + QString::number(n);
    if (style == "r")
        return prefix + roman(n);
    if (style == "R")
        return prefix + roman(n).toUpper();
    if (style == "a")
        return prefix + letters(n);
    if (style == "A")
        return prefix + letters(n).toUpper();
    return prefix;
}

// Collects the pairs of a number tree, each node once, at most 32 levels deep.
void collect(const PdfObject &node, int depth, QSet<int> &seen, std::map<qint64, PdfObject> &ranges)
{
    if (!node.isDictionary() || depth > 31)
        return;
    if (int num = node.objectNumber(); num > 0) {
        if (seen.contains(num))
            return;
        seen.insert(num);
    }
    const PdfObject nums = node.value("Nums");
    for (int i = 0; i + 1 < nums.count(); i += 2) {
        const PdfObject key = nums.at(i), value = nums.at(i + 1);
        if (key.kind() == PdfObject::Kind::integer && value.isDictionary())
            ranges.emplace(key.toInteger(), value);
    }
    const PdfObject kids = node.value("Kids");
    for (int i = 0; i < kids.count(); ++i)
        collect(kids.at(i), depth + 1, seen, ranges);
}

} // namespace

QStringList PdfDocument::pageLabels() const
{
    const int count = pageCount();
    std::map<qint64, PdfObject> ranges;
    QSet<int> seen;
    collect(catalog().value("PageLabels"), 0, seen, ranges);
    QStringList labels;
    for (int i = 0; i < count; ++i) {
        auto it = ranges.upper_bound(i);
        if (it == ranges.begin()) {
            labels.append(QString::number(i + 1)); // before the first range, or no labels at all
            continue;
        }
        --it;
        // A label that cannot be made shows as the plain page number.
        labels.append(label(it->second, i - it->first).value_or(QString::number(i + 1)));
    }
    return labels;
}
