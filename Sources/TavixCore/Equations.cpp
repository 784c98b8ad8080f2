/*
 * Finds displayed equations among the text rows of a page and gives each a row range, its numbers,
 * a box and its text. The finder first computes per-row answers and three tables of walk limits,
 * then walks the rows once from top to bottom. Runs of indented, word-poor rows are gathered
 * directly; other rows, and runs without an equation number, may instead belong to a loose display
 * recognised by the white space around it. Each range then goes through make(), which rejects
 * ranges without evidence of mathematics or with the shape of a table. Rows listed in `taken` do
 * not join a range.
 */
#include <TavixCore/Equations.h>

#include <TavixCore/EquationWords.h>
#include <TavixCore/LayoutSupport.h>
#include <TavixCore/Tables.h>
#include <TavixCore/TextTests.h>

#include <Foundation/Regex.h>
#include <Foundation/Text.h>

namespace Layout {
namespace {

// Takes exactly one UTF-16 unit; a longer grapheme, such as a sign with a combining mark, is no
// operator.
bool isOperator(QStringView character)
{
    return character.size() == 1 && QStringView(u"+-\u2212=<>\u00B7\u00D7\u2264\u2265").contains(character[0]);
}

bool isFence(const TextSegment &s)
{
    if (s.text.isEmpty())
        return false;
    const QStringView fences(u"()[]{}|\u2016\u27E8\u27E9\u2308\u2309\u230A\u230B");
    // Code points above U+FFFF are refused before the narrowing to char16_t, which would otherwise
    // cut them down to some unrelated character.
    for (char32_t c : Text::codePoints(s.text))
        if (c > 0xFFFF || !fences.contains(QChar(char16_t(c))))
            return false;
    return true;
}

// Maximal runs of letters.
QStringList words(const QString &text)
{
    QStringList out;
    QString word;
    // Going by graphemes keeps a combining accent with its letter. Digits and signs end a word, so
    // "x2y" gives "x" and "y".
    for (const Text::Range &r : Text::graphemes(text)) {
        const QStringView character = QStringView(text).sliced(r.start, r.length);
        if (Text::isLetter(firstCodePoint(character))) {
            word += character;
        } else if (!word.isEmpty()) {
            out.append(word);
            word.clear();
        }
    }
    if (!word.isEmpty())
        out.append(word);
    return out;
}

// Words of four characters or more that are not function names.
qsizetype longWords(const QList<TextSegment> &segments)
{
    qsizetype count = 0;
    for (const TextSegment &s : segments)
        for (const QString &w : words(s.text))
            if (chars(w) >= 4 && !functionNames().contains(Text::lower(w)))
                ++count;
    return count;
}

// With skipFences, tall brackets around a fraction or matrix do not make a row look like large
// type. If nothing is left to measure, the body size stands in and the row passes the size tests.
double largestSize(const QList<TextSegment> &segments, double body, bool skipFences)
{
    QList<TextSegment> counted;
    for (const TextSegment &s : segments)
        if (!skipFences || !isFence(s))
            counted.append(s);
    return counted.isEmpty() ? body : largest(counted, [](const TextSegment &s) { return s.fontSize; });
}

// The first segment by x, the earlier on equal x.
const TextSegment *leftmost(const QList<TextSegment> &segments)
{
    const TextSegment *best = nullptr;
    for (const TextSegment &s : segments)
        if (!best || ascending(s.box.x, best->box.x))
            best = &s;
    return best;
}

bool anyMathSign(const QList<TextSegment> &segments)
{
    for (const TextSegment &s : segments)
        if (hasMathSign(s.text))
            return true;
    return false;
}

// Holds references to the rows, the page and the taken set, so it must not outlive them;
// equations() uses it within a single expression. The rows must not be empty, because the edges
// are measured from them.
class EquationFinder {
public:
    EquationFinder(const QList<Row> &rows, const PageInput &page, double body, double pitch, double top,
                   const QSet<qsizetype> &taken)
        : rows(rows), page(page), body(body), pitch(pitch), top(top), taken(taken), n(rows.size())
    {
        left = smallest(rows, [](const Row &r) { return r.box.x; });
        right = largest(rows, [](const Row &r) { return r.box.maxX(); });
        width = right - left;
        // Per-row answers the walk asks again and again.
        for (qsizetype i = 0; i < n; ++i) {
            const QList<TextSegment> &segments = rows[i].segments;
            const TextSegment *number = segments.isEmpty() ? nullptr : &segments.last();
            // The number must be the row's last segment and end within one body size of the right
            // edge, so a bracketed number in mid-line does not count.
            const bool isNumbered = number && number->box.maxX() >= right - body && numberPattern().contains(number->text);
            numbered.append(isNumbered);
            rests.append(isNumbered ? segments.first(segments.size() - 1) : segments);
        }
        // The order matters: isCandidate() reads numbered, rests and operatorLead for its row, so
        // those entries have to exist before it is called.
        for (qsizetype i = 0; i < n; ++i) {
            operatorLead.append(leadsWithOperatorNow(i));
            candidate.append(isCandidate(i, false, false));
            loose.append(isLooseNow(i));
        }
        // Where the downward and upward walks of a loose display stop, from every row.
        downStop.resize(n + 1);
        downStop[n] = n;
        // Filled from the bottom up, since each entry reuses the one below it. If rows 5 and 6 can
        // each join the row above and row 7 cannot, downStop[5], downStop[6] and downStop[7] are
        // all 7, the exclusive end of the display.
        for (qsizetype j = n - 1; j >= 1; --j)
            downStop[j] = !numbered[j] && (loose[j] || candidate[j]) && gap(j - 1, j) <= 1.2 * body ? downStop[j + 1] : j;
        upStop.resize(n + 1);
        upStop[0] = 0;
        for (qsizetype s = 1; s <= n; ++s) {
            const qsizetype k = s - 1;
            // Upward the permitted gap is only half a body size, against 1.2 downward. The entry
            // for s is the first row of a display that reaches up from s.
            const bool passes = s < n && !numbered[k] && (loose[k] || candidate[k]) && gap(k, s) <= 0.5 * body;
            upStop[s] = passes ? upStop[k] : s;
        }
        // How far up a numbered display takes the lines that its operator-led rows continue.
        continuedStop.resize(n);
        for (qsizetype s = 0; s < n; ++s) {
            // A row starting with an operator continues the line above unless that line ends in a
            // full stop. If rows 5 and 6 both start with "=" and the other tests pass,
            // continuedStop[6] is 4.
            const bool passes = s > 0 && operatorLead[s] && !(gap(s - 1, s) > 1.5 * pitch)
                && !rows[s - 1].segments.isEmpty() && !rows[s - 1].segments.last().text.endsWith(u'.')
                && isCandidate(s - 1, true, false);
            continuedStop[s] = passes ? continuedStop[s - 1] : s;
        }
    }

    QList<EquationRows> walk()
    {
        QList<EquationRows> found;
        // In a column this narrow, indents say too little: at body size 10 the rows must span more
        // than 120.
        if (!(width > 12 * body))
            return found;
        qsizetype i = 0;
        while (i < n) {
            if (candidate[i]) {
                // The run grows over candidates and explaining rows until a gap exceeds 1.5 line
                // pitches; `end` is exclusive.
                qsizetype end = i + 1;
                while (end < n) {
                    if (!candidate[end] && !explains(end))
                        break;
                    if (gap(end - 1, end) > 1.5 * pitch)
                        break;
                    ++end;
                }
                bool anyNumbered = false;
                for (qsizetype k = i; k < end; ++k)
                    anyNumbered = anyNumbered || numbered[k];
                qsizetype start = i;
                if (!anyNumbered) {
                    if (end < n) {
                        // Without a number, the row that stopped the run may be the core of a
                        // loose display reaching back over it. That wider range is used only if it
                        // covers row i and make() accepts it; otherwise the run is tried on its
                        // own.
                        const auto range = looseDisplay(end, found);
                        if (range && range->lower <= i) {
                            if (const auto equation = make(*range)) {
                                found.append({*range, *equation});
                                i = range->upper;
                                continue;
                            }
                        }
                    }
                } else {
                    // A number is strong evidence, so the range may also take the lines above that
                    // its first row continues, even if they start at the left margin.
                    start = continuedStop[i];
                    double minX = std::numeric_limits<double>::infinity(), maxX = -minX;
                    bool any = false;
                    // The extent is measured without the equation numbers and before any row is
                    // attached. Attached rows therefore do not widen it and cannot pull in others
                    // further out.
                    for (qsizetype k = start; k < end; ++k) {
                        for (const TextSegment &s : rests[k]) {
                            minX = any ? std::min(minX, s.box.x) : s.box.x;
                            maxX = any ? std::max(maxX, s.box.maxX()) : s.box.maxX();
                            any = true;
                        }
                    }
                    if (any) {
                        // Picks up short rows close above and below, such as parts of a fraction
                        // or limits, that failed the candidate tests.
                        while (start > 0 && gap(start - 1, start) <= 0.5 * pitch && attached(start - 1, minX, maxX))
                            --start;
                        while (end < n && gap(end - 1, end) <= 0.5 * pitch && attached(end, minX, maxX))
                            ++end;
                    }
                }
                if (const auto equation = make({start, end}))
                    found.append({{start, end}, *equation});
                // The run is passed over even when make() refuses it, so the walk always advances.
                i = end;
            } else {
                // A row that is no candidate can still seed a loose display. The range ends after
                // row i, so moving to its upper end also advances.
                const auto range = looseDisplay(i, found);
                const auto equation = range ? make(*range) : std::nullopt;
                if (equation) {
                    found.append({*range, *equation});
                    i = range->upper;
                } else {
                    ++i;
                }
            }
        }
        return found;
    }

private:
    static const Regex &numberPattern()
    {
        // Accepts "(12)" and "(3.1a)", but not a year such as "(1990)", which has too many digits.
        static const Regex re(u"^\\([0-9]{1,3}(\\.[0-9]{1,3})?[a-z]?\\)$"_qs);
        return re;
    }

    // Vertical space between two rows, with y growing downwards; negative when they overlap.
    double gap(qsizetype above, qsizetype below) const { return rows[below].box.y - rows[above].box.maxY(); }

    bool leadsWithOperatorNow(qsizetype i) const
    {
        const TextSegment *first = leftmost(rests[i]);
        if (!first)
            return false;
        const QString text = Text::trimSpaces(first->text);
        return !text.isEmpty() && isOperator(Text::firstGrapheme(text));
    }

    // True when no horizontal gap reaches four body sizes; wider gaps suggest separate columns
    // rather than one line of mathematics.
    bool runsOn(const QList<TextSegment> &segments) const
    {
        const QList<TextSegment> sorted = sortedBy(segments, [](const TextSegment &s) { return s.box.x; });
        for (qsizetype k = 1; k < sorted.size(); ++k)
            if (!(sorted[k].box.x - sorted[k - 1].box.maxX() < 4 * body))
                return false;
        return true;
    }

    // `continued` admits a row at the left margin because the row below starts with an operator;
    // `explaining` raises the limit on long words from two to six.
    bool isCandidate(qsizetype i, bool continued, bool explaining) const
    {
        if (taken.contains(i))
            return false;
        const QList<TextSegment> &r = rests[i];
        if (!(largestSize(rows[i].segments, body, true) < 1.12 * body))
            return false;
        // Nothing is left once the number is removed, so a number on a line of its own can join
        // the equation beside it.
        if (r.isEmpty())
            return true;
        const double indent = smallest(r, [](const TextSegment &s) { return s.box.x; }) - left;
        // At body size 10 and width 400 the indent must exceed 32, the larger of 25 and 32. A row
        // with less needs a number or a continuation, together with a mathematical sign or leading
        // operator and no wide gaps.
        if (!(indent > std::max(2.5 * body, 0.08 * width))) {
            if (!(numbered[i] || continued) || !(anyMathSign(r) || operatorLead[i])
                || !runsOn(r))
                return false;
        }
        const qsizetype count = longWords(r);
        return count <= 2 || (explaining && count <= 6);
    }

    // An explaining row ("where x is …") that may join a run of candidate rows.
    bool explains(qsizetype end) const
    {
        const QList<TextSegment> &r = rests[end];
        if (r.isEmpty())
            return false;
        const QString text = Text::trimSpaces(leftmost(r)->text);
        QString stretch;
        // Collects the leading letters and full stops, so a connector written with stops is
        // compared whole and "where," is compared without its comma.
        for (const Text::Range &g : Text::graphemes(text)) {
            const QStringView character = QStringView(text).sliced(g.start, g.length);
            if (character != u"." && !Text::isLetter(firstCodePoint(character)))
                break;
            stretch += character;
        }
        if (stretch.isEmpty() || !connectors().contains(Text::lower(stretch)) || !anyMathSign(r)
            || !isCandidate(end, false, true))
            return false;
        // When the next row starts at the same x and follows closely, the two look like one
        // paragraph, so this row joins only if the next one is a candidate too.
        if (end + 1 < n && std::abs(rows[end + 1].box.x - rows[end].box.x) < 1.0 && gap(end, end + 1) <= 0.5 * pitch)
            return candidate[end + 1];
        return true;
    }

    // Stricter about words than isCandidate() but content with a smaller indent, which lets it
    // catch short formula rows that are not set far in.
    bool isLooseNow(qsizetype i) const
    {
        if (taken.contains(i) || numbered[i])
            return false;
        const QList<TextSegment> sorted = sortedBy(rows[i].segments, [](const TextSegment &s) { return s.box.x; });
        if (sorted.isEmpty() || !(rows[i].box.x - left > 2 * body))
            return false;
        const QString &firstText = sorted.first().text;
        const qsizetype space = firstText.indexOf(u' ');
        // Only the text before the first space is tested, so an indented list item is not taken
        // for a formula.
        if (isListLabel(space < 0 ? firstText : firstText.left(space)))
            return false;
        if (!(largestSize(rows[i].segments, body, true) < 1.12 * body))
            return false;
        for (qsizetype k = 1; k < sorted.size(); ++k)
            if (sorted[k].box.x - sorted[k - 1].box.maxX() >= 4 * body)
                return false;
        for (const TextSegment &s : sorted) {
            for (const QString &w : words(s.text)) {
                const QString lowered = Text::lower(w);
                if (proseWords().contains(lowered))
                    return false;
                // One- and two-letter words pass as variables unless they are prose words; longer
                // ones must be function names.
                if (chars(lowered) >= 3 && !functionNames().contains(lowered))
                    return false;
            }
        }
        return true;
    }

    bool attached(qsizetype i, double minX, double maxX) const
    {
        if (taken.contains(i) || numbered[i])
            return false;
        const Box &b = rows[i].box;
        // The row must lie within the equation's extent, give or take half a body size, and be
        // narrower than eight body sizes, which keeps ordinary text lines out.
        if (!(b.x - left > 0.5 * body && b.x >= minX - 0.5 * body && b.x + b.width <= maxX + 0.5 * body
              && b.width < 8 * body))
            return false;
        const QList<TextSegment> &segments = rows[i].segments;
        if (segments.isEmpty() || segments.last().text.endsWith(u'.'))
            return false;
        // Fences count towards the size here, unlike in the candidate tests, and a single long
        // word is enough to refuse the row.
        return largestSize(segments, body, false) < 1.12 * body && longWords(segments) == 0;
    }

    std::optional<IndexRange> looseDisplay(qsizetype i, const QList<EquationRows> &found) const
    {
        if (!loose[i] || !(anyMathSign(rests[i]) || operatorLead[i]))
            return std::nullopt;
        const qsizetype j = i + 1 < n ? downStop[i + 1] : n;
        // Rows already given to the previous equation are not claimed again by the upward walk.
        const qsizetype floor = found.isEmpty() ? 0 : found.last().rows.upper;
        const qsizetype s = std::max(floor, upStop[i]);
        // A loose display needs a row on either side, since the white space around it is its main
        // evidence.
        if (!(s > 0 && j < n))
            return std::nullopt;
        // Rows can overlap vertically, so the edges are taken over the whole range and not from
        // its first and last row.
        const double topEdge = smallest(rows.mid(s, j - s), [](const Row &r) { return r.box.y; });
        const double bottomEdge = largest(rows.mid(s, j - s), [](const Row &r) { return r.box.maxY(); });
        if (!(topEdge - rows[s - 1].box.maxY() > 0.7 * body && rows[j].box.y - bottomEdge > 0.7 * body))
            return std::nullopt;
        return IndexRange{s, j};
    }

    // Returns nullopt for a range without content besides its numbers, without a number or
    // mathematical sign, or, when unnumbered, with the look of a table.
    std::optional<Equation> make(IndexRange range) const
    {
        if (range.isEmpty())
            return std::nullopt;
        QList<TextSegment> segs;
        bool evidence = false;
        for (qsizetype k = range.lower; k < range.upper; ++k) {
            segs += rests[k];
            evidence = evidence || numbered[k] || anyMathSign(rests[k]);
        }
        if (segs.isEmpty() || !evidence)
            return std::nullopt;

        QList<TextSegment> tags;
        for (qsizetype k = range.lower; k < range.upper; ++k)
            if (numbered[k])
                tags.append(rows[k].segments.last());
        // Numbers are listed from top to bottom by their vertical middle.
        sortBy(tags, [](const TextSegment &s) { return s.box.midY(); });
        QStringList numbers;
        // Drops the parentheses that numberPattern() guarantees, so "(12)" gives "12".
        for (const TextSegment &t : tags)
            numbers.append(t.text.mid(1, t.text.size() - 2));

        const std::span<const Row> rangeRows(rows.constData() + range.lower, size_t(range.upper - range.lower));
        if (numbers.isEmpty()) {
            qsizetype multi = 0, equals = 0;
            for (qsizetype k = range.lower; k < range.upper; ++k) {
                multi += rows[k].segments.size() >= 2 ? 1 : 0;
                bool hasEquals = false;
                for (const TextSegment &s : rests[k])
                    hasEquals = hasEquals || s.text.contains(u'=');
                equals += hasEquals ? 1 : 0;
            }
            // A system of equations can align like a table, so "=" decides. Of four rows, one with
            // "=" leaves a table, as 2 < 4, while two keep the equation, as 4 < 4 fails.
            if (multi >= 3 && table(rangeRows) && 2 * equals < qsizetype(rangeRows.size()))
                return std::nullopt;
        }

        const double minY = smallest(segs, [](const TextSegment &s) { return s.box.y; });
        const double maxY = largest(segs, [](const TextSegment &s) { return s.box.maxY(); });
        const double minX = smallest(segs, [](const TextSegment &s) { return s.box.x; });
        const double maxX = largest(segs, [](const TextSegment &s) { return s.box.maxX(); });
        // The box extends one body size past the content, but at most half a body size past the
        // edges of the rows.
        const double lo = std::max(left - 0.5 * body, minX - body);
        const double hi = std::min(maxX + body, right + 0.5 * body);

        // The range's own segments are recognised on the page by their y alone, so any other
        // segment at exactly the same y is also left out of the limits. Adding 0.0 turns negative
        // zero into zero.
        QSet<double> own;
        for (const Row &row : rangeRows)
            for (const TextSegment &s : row.segments)
                own.insert(s.box.y + 0.0);
        QList<double> ceilings, floors;
        for (const TextSegment &s : page.segments) {
            if (own.contains(s.box.y + 0.0) || !(s.box.maxX() > lo && s.box.x < hi))
                continue;
            // Text above and below limits the box, with a margin in proportion to its font size.
            // The half-point tolerance still counts a neighbour that slightly overlaps the
            // equation.
            if (s.box.maxY() <= minY + 0.5)
                ceilings.append(s.box.maxY() + 0.3 * s.fontSize);
            if (s.box.y >= maxY - 0.5)
                floors.append(s.box.y - 0.15 * s.fontSize);
        }
        const auto itself = [](double v) { return v; };
        const double ceiling = ceilings.isEmpty() ? top : largest(ceilings, itself);
        const double floor = floors.isEmpty() ? page.height : smallest(floors, itself);
        // The box grows upwards by at most one pitch, stops at the text above, but keeps at least
        // 1.5 of margin. With minY 200 and pitch 14, a ceiling of 190 gives 190, while a ceiling
        // of 199 gives 198.5.
        const double boxTop = std::max(0.0, std::min(minY - 1.5, std::max(ceiling, minY - pitch)));
        const double boxBottom = std::min(page.height, std::max(maxY + 1.5, std::min(maxY + pitch, floor)));

        QStringList rowTexts;
        // The text comes from whole rows, so it includes the equation numbers that the box
        // measurements left out.
        for (const Row &row : rangeRows)
            rowTexts.append(rowText(row));
        return Equation{numbers, {lo, boxTop, hi - lo, boxBottom - boxTop}, rowTexts.join(u' '), body};
    }

    const QList<Row> &rows;
    const PageInput &page;
    const double body, pitch, top;
    const QSet<qsizetype> &taken;
    const qsizetype n;
    double left = 0, right = 0, width = 0;
    QList<bool> numbered, operatorLead, candidate, loose;
    QList<QList<TextSegment>> rests;
    QList<qsizetype> downStop, upStop, continuedStop;
};

} // namespace

bool hasMathSign(QStringView text)
{
    // Counts "=", arrows and the mathematical operators block. The minus sign U+2212 is excluded
    // because it also occurs in plain negative numbers, and "+", "<" and ">" do not count either.
    for (char32_t c : Text::codePoints(text))
        if (c == U'=' || (c >= 0x2200 && c <= 0x22FF && c != 0x2212) || (c >= 0x2190 && c <= 0x21FF))
            return true;
    return false;
}

QList<EquationRows> equations(const QList<Row> &rows, const PageInput &page, double body, double pitch,
                              double top, const QSet<qsizetype> &taken)
{
    // The finder measures its edges from the rows, so an empty page has to be answered before it
    // is built.
    if (rows.isEmpty())
        return {};
    return EquationFinder(rows, page, body, pitch, top, taken).walk();
}

} // namespace Layout
