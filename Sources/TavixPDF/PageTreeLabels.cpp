/*
 * Works out how a file labels its pages and builds the /Nums list that carries those labels over
 * to a new page order. labelRanges flattens the label tree into a sorted list, which rangeOf and
 * label rely on to compute the label of a page. labels first checks that these computed labels
 * agree with what the PDF engine shows. If they do, byRanges moves the ranges along with their
 * pages; if not, or if a number overflows, literally writes each shown label out as text.
 */
#include "PageTreeLabels.h"

#include "FormRepairText.h"
#include "PDFBytesDocument.h"

#include <Pdf/PdfDocument.h>
#include <Pdf/PdfFailure.h>

#include <QSet>

#include <algorithm>

using PDFBytes::Dict;
using PDFBytes::Document;
using PDFBytes::Value;

namespace PageTree {

namespace {

struct RomanRow {
    int value;
    const char *letters;
};
constexpr RomanRow romanTable[] = {
    {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
    {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},   {4, "IV"},  {1, "I"},
};

// Greedy from the top of the table; the caller has checked that n / 1000 letters are affordable.
QString roman(qint64 n)
{
    // 1994 takes M, CM, XC and IV in turn and gives MCMXCIV. The pairs such as CM stand in the
    // table before the smaller single letters, or 900 would come out as DCCCC.
    QString out;
    for (const RomanRow &row : romanTable)
        for (; n >= row.value; n -= row.value)
            out += QLatin1StringView(row.letters);
    return out;
}

// Collects the ranges of one node and then of its kids, in file order. A node may hold both /Nums
// and /Kids. Entries with a bad key or a value that is no dictionary are skipped, and the rest
// still count.
void walk(const Document &document, const Dict &node, int depth, QSet<qint64> &visited, QList<LabelRange> &ranges)
{
    // The root is depth 0, so 32 levels are read. The visited set stops loops through references,
    // and this bound limits the recursion itself.
    if (depth > 31)
        throw PDFBytes::Failure::missing(QStringLiteral("PageLabels"));
    if (const auto nums = document.resolve(node.get(QStringLiteral("Nums"))); nums && nums->array()) {
        const QList<Value> list = *nums->array();
        // Keys and values alternate; a last key without a value is ignored.
        for (qsizetype i = 0; i + 1 < list.size(); i += 2) {
            const auto key = list[i].intValue();
            if (!key || *key < 0)
                continue;
            const auto value = document.resolve(list[i + 1]);
            if (const auto dict = value ? value->dict() : std::nullopt)
                ranges.append({*key, *dict});
        }
    }
    const auto kids = document.resolve(node.get(QStringLiteral("Kids")));
    if (const auto list = kids ? kids->array() : std::nullopt) {
        for (const Value &kid : *list) {
            if (const auto ref = kid.ref()) {
                if (visited.contains(ref->number))
                    continue;
                visited.insert(ref->number);
            }
            const auto value = document.resolve(kid);
            if (const auto dict = value ? value->dict() : std::nullopt)
                walk(document, *dict, depth + 1, visited, ranges);
        }
    }
}

// The index of the range that holds page j: the last one starting at or before it.
std::optional<qsizetype> rangeOf(const QList<LabelRange> &ranges, qint64 j)
{
    std::optional<qsizetype> found;
    // Needs the ranges sorted by start. With starts 0, 4 and 10, page 7 passes 0 and 4, stops at
    // 10 and gives index 1.
    for (qsizetype r = 0; r < ranges.size() && ranges[r].start <= j; ++r)
        found = r;
    return found;
}

// A missing /St, or one that is no integer, counts as 1. The result therefore holds a value in
// every case, and callers dereference it unchecked.
std::optional<qint64> firstNumber(const Dict &range)
{
    const auto st = range.get(QStringLiteral("St"));
    const auto value = st ? st->intValue() : std::nullopt;
    return value.value_or(1);
}

// "FEFF" and one "%04X" group per UTF-16 unit.
Value utf16Hex(const QString &text)
{
    QString digits = QStringLiteral("FEFF");
    for (const QChar c : text)
        digits += QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    return Value::hex(digits);
}

// Builds /Nums by following runs of pages that were neighbours in the same range before. None when
// a start number overflows, which sends labels to literally.
std::optional<QList<Value>> byRanges(const QList<LabelRange> &ranges, const QList<Item> &plan)
{
    QList<Value> out;
    // Starts true so that the first page, if it exists in the file, gets an entry of its own at
    // key 0.
    bool gap = true;
    qsizetype previousRange = 0;
    qint64 previousPage = 0;
    for (qsizetype m = 0; m < plan.size(); ++m) {
        const Item &item = plan[m];
        const auto r = item.kind == Item::Kind::Existing ? rangeOf(ranges, item.index) : std::nullopt;
        if (r) {
            const qint64 e = item.index;
            // A page that directly follows its old neighbour in the same range continues the
            // numbering and needs no entry.
            if (gap || *r != previousRange || e != previousPage + 1) {
                Dict dict = ranges[*r].dict;
                dict.pairs.removeIf([](const PDFBytes::Pair &p) { return PDFBytes::sameKey(p.first, QStringLiteral("Type")); });
                if (dict.contains(QStringLiteral("S"))) {
                    // The range has to restart at the number the page had. If a range starts at
                    // page 4 with number 1, old page 5 gets 1 + 5 - 4 = 2.
                    qint64 st = 0;
                    if (__builtin_add_overflow(*firstNumber(ranges[*r].dict), e - ranges[*r].start, &st))
                        return std::nullopt;
                    dict.set(QStringLiteral("St"), Value::number(QString::number(st)));
                } else {
                    // Without a style no number is shown, so a start number would have no meaning.
                    dict.set(QStringLiteral("St"), std::nullopt);
                }
                out.append(Value::number(QString::number(m)));
                out.append(Value::dictionary(dict));
            }
            gap = false;
            previousRange = *r;
            previousPage = e;
        } else {
            // A run of blank pages gets one empty dictionary, which gives them no label. Without
            // it they would go on counting in the range before them.
            if (!gap || m == 0) {
                out.append(Value::number(QString::number(m)));
                out.append(Value::dictionary(Dict()));
                gap = true;
            }
            previousRange = 0;
            previousPage = 0;
        }
    }
    return out;
}

// Writes each label as a prefix without a style, so it is shown as it stands. Such a range repeats
// its prefix on every page, so equal neighbours share one entry: A, A, B needs keys 0 and 2 only.
QList<Value> literally(const QList<Item> &plan, const QStringList &shown)
{
    QList<Value> out;
    QString previous;
    for (qsizetype m = 0; m < plan.size(); ++m) {
        const Item &item = plan[m];
        QString text;
        if (item.kind == Item::Kind::Existing && item.index >= 0 && item.index < shown.size())
            text = shown[item.index];
        if (m > 0 && text == previous)
            continue;
        Dict dict;
        if (!text.isEmpty())
            dict.set(QStringLiteral("P"), utf16Hex(text));
        out.append(Value::number(QString::number(m)));
        out.append(Value::dictionary(dict));
        previous = text;
    }
    return out;
}

} // namespace

QList<LabelRange> labelRanges(const Document &document)
{
    QList<LabelRange> ranges;
    const auto root = document.resolve(document.trailer().get(QStringLiteral("Root")));
    const auto catalog = root ? root->dict() : std::nullopt;
    if (catalog) {
        const auto entry = catalog->get(QStringLiteral("PageLabels"));
        const auto tree = document.resolve(entry);
        if (const auto dict = tree ? tree->dict() : std::nullopt) {
            QSet<qint64> visited;
            if (const auto ref = entry->ref())
                visited.insert(ref->number); // a kid pointing back at the root is not walked again
            walk(document, *dict, 0, visited, ranges);
        }
    }
    // Stable, so that of several ranges with the same start the last one read stays last, and
    // rangeOf picks it.
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const LabelRange &a, const LabelRange &b) { return a.start < b.start; });
    // Gives rangeOf an answer for every page index from 0 up.
    if (ranges.isEmpty() || ranges.first().start != 0)
        ranges.prepend({0, Dict({{QStringLiteral("S"), Value::name(QStringLiteral("D"))}})});
    return ranges;
}

std::optional<QString> label(const Dict &range, qint64 offset)
{
    const QString prefix = FormRepair::text(range.get(QStringLiteral("P"))).value_or(QString());
    qint64 n = 0;
    if (__builtin_add_overflow(*firstNumber(range), offset, &n))
        return std::nullopt;
    if (n <= 0)
        return prefix + u'?';
    const auto style = range.get(QStringLiteral("S"));
    const auto name = style ? style->nameValue() : std::nullopt;
    // What the prefix leaves of the length limit. Each style is measured against it before a long
    // string is built.
    const qsizetype room = maxLabelLength - prefix.size();
    if (room < 0)
        return std::nullopt;
    if (!name)
        return prefix;
    if (*name == u"D")
        return prefix + QString::number(n);
    if (*name == u"R" || *name == u"r") {
        // A cheap lower bound that keeps roman from building a huge string; the exact length is
        // checked afterwards.
        if (n / 1000 > room)
            return std::nullopt;
        const QString numeral = roman(n);
        if (numeral.size() > room)
            return std::nullopt;
        return prefix + (*name == u"R" ? numeral : numeral.toLower());
    }
    if (*name == u"A" || *name == u"a") {
        // Letters repeat instead of counting in two places: 26 is Z, 27 is AA and 28 is BB. For
        // 28, 27 / 26 + 1 gives two letters and 27 % 26 picks the second one.
        const qint64 times = (n - 1) / 26 + 1;
        if (times > room)
            return std::nullopt;
        const char16_t first = *name == u"A" ? u'A' : u'a';
        return prefix + QString(qsizetype(times), QChar(char16_t(first + (n - 1) % 26)));
    }
    return prefix;
}

QStringList shownLabels(const QByteArray &bytes)
{
    try {
        return PdfDocument::fromBytes(bytes).pageLabels();
    } catch (const PdfFailure &) {
        return {};
    }
}

bool plain(const QStringList &labels)
{
    for (qsizetype i = 0; i < labels.size(); ++i)
        if (labels[i] != QString::number(i + 1))
            return false;
    return true;
}

QList<Value> labels(const Document &document, const QList<Item> &plan, const std::optional<QStringList> &given)
{
    const QList<LabelRange> ranges = labelRanges(document);
    const QStringList shown = given ? *given : shownLabels(document.bytes());

    // One label that differs from the engine's, or that cannot be computed, rules the ranges out
    // for the whole file, because moving them would change what the reader sees.
    bool follow = true;
    for (qsizetype j = 0; j < shown.size() && follow; ++j) {
        const auto r = rangeOf(ranges, j);
        follow = r && label(ranges[*r].dict, j - ranges[*r].start) == shown[j];
    }
    if (follow)
        if (auto out = byRanges(ranges, plan))
            return *out;
    return literally(plan, shown);
}

} // namespace PageTree
