#include "PdfDocument.h"

#include <QSet>

#include <algorithm>
#include <map>

namespace {

QString roman(int n)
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
QString letters(int n)
{
    const int times = (n - 1) / 26 + 1;
    return QString(times, QChar(u'a' + (n - 1) % 26));
}

QString label(const PdfObject &range, int offset)
{
    const QString prefix = range.value("P").text();
    const int start = std::max<qint64>(1, range.value("St").toInteger(1));
    const int n = start + offset;
    const QByteArray style = range.value("S").name();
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
        labels.append(label(it->second, int(i - it->first)));
    }
    return labels;
}
