#include <TavixCore/Furniture.h>

#include <TavixCore/HeadingTests.h>
#include <TavixCore/LayoutSupport.h>
#include <TavixCore/PageMeasures.h>
#include <TavixCore/SideBySide.h>

#include <Foundation/Regex.h>
#include <Foundation/Text.h>

#include <algorithm>
#include <limits>
#include <map>

namespace Layout {
namespace {

bool isLong(const TextSegment &s) { return chars(s.text) > 19; }
double centreOf(const Box &box) { return box.x + box.width * 0.5; }
bool inBand(const TextSegment &s, double height) { return s.box.maxY() < 0.09 * height || s.box.y > 0.91 * height; }
// The height of a segment's type: a font's box also holds its line gap, often a quarter of the
// size more, and clear space measured by it would miss the folios and heads of ordinary pages.
double typeHeight(const TextSegment &s) { return s.fontSize > 0 ? std::min(s.box.height, s.fontSize) : s.box.height; }

// The frame of the segments other than those equal to `gone` (all of them when null).
std::optional<Frame> frameWithout(const QList<TextSegment> &segments, const TextSegment *gone)
{
    QList<double> sizes;
    double left = 0, right = 0;
    bool anyLeft = false, anyRight = false;
    for (const TextSegment &s : segments) {
        if (!isLong(s) || (gone && s == *gone))
            continue;
        sizes.append(s.fontSize);
        if (!std::isnan(s.box.x) && (!anyLeft || s.box.x < left)) {
            left = s.box.x;
            anyLeft = true;
        }
        if (!std::isnan(s.box.maxX()) && (!anyRight || s.box.maxX() > right)) {
            right = s.box.maxX();
            anyRight = true;
        }
    }
    if (sizes.isEmpty())
        return std::nullopt;
    return Frame{anyLeft ? left : std::numeric_limits<double>::infinity(),
                 anyRight ? right : -std::numeric_limits<double>::infinity(), upperMedian(sizes)};
}

// Segments looked up by equality in log time: geometry first, then text.
class SegmentSet {
public:
    void insert(const TextSegment &s)
    {
        if (const auto k = key(s))
            m_items.emplace(*k, s.text);
    }
    bool contains(const TextSegment &s) const
    {
        const auto k = key(s);
        if (!k)
            return false;
        const auto [first, last] = m_items.equal_range(*k);
        for (auto it = first; it != last; ++it)
            if (Text::canonicallyEqual(it->second, s.text))
                return true;
        return false;
    }

private:
    using Key = std::array<double, 5>;
    // A segment with a NaN in it equals nothing, itself included.
    static std::optional<Key> key(const TextSegment &s)
    {
        const Key k{s.box.x, s.box.y, s.box.width, s.box.height, s.fontSize};
        for (double v : k)
            if (std::isnan(v))
                return std::nullopt;
        return k;
    }
    std::multimap<Key, QString> m_items;
};

// The first segment in page order with the least (or greatest) value of a key.
template <typename Better>
const TextSegment *firstBest(const QList<TextSegment> &segments, Better better)
{
    const TextSegment *best = nullptr;
    for (const TextSegment &s : segments)
        if (!best || better(s, *best))
            best = &s;
    return best;
}

// The top or bottom line of a page when it stands where running heads and feet stand, clear of
// the rest by at least its type's height, in type no larger than the frame's.
struct EdgeLine {
    QList<TextSegment> segments; // left to right
    double top = 0;
    bool restEmpty = true;
    bool spaced = false; // clear by 1.5 times its type's height
};

std::optional<EdgeLine> edgeLineAt(const PageInput &page, const Frame &frame, bool top)
{
    const QList<TextSegment> &segments = page.segments;
    if (segments.isEmpty())
        return std::nullopt;
    double reference;
    if (top) {
        reference = smallest(segments, [](const TextSegment &s) { return s.box.y; });
    } else {
        reference = firstBest(segments, [](const TextSegment &a, const TextSegment &b) {
                        return a.box.maxY() > b.box.maxY();
                    })->box.y;
    }
    // A segment equal to one of the line has the line's top, so the rest is all the others.
    EdgeLine line;
    double restTop = std::numeric_limits<double>::infinity();
    double restBottom = -std::numeric_limits<double>::infinity();
    for (const TextSegment &s : segments) {
        if (std::abs(s.box.y - reference) < 2) {
            line.segments.append(s);
            continue;
        }
        line.restEmpty = false;
        if (s.box.y < restTop)
            restTop = s.box.y;
        if (s.box.maxY() > restBottom)
            restBottom = s.box.maxY();
    }
    if (line.segments.isEmpty())
        return std::nullopt;
    sortBy(line.segments, [](const TextSegment &s) { return s.box.x; });

    line.top = smallest(line.segments, [](const TextSegment &s) { return s.box.y; });
    const double lineBottom = largest(line.segments, [](const TextSegment &s) { return s.box.maxY(); });
    const double tallest = largest(line.segments, typeHeight);
    const double height = page.height;
    const double clear = top ? restTop - lineBottom : line.top - restBottom;
    if (!(top ? lineBottom < 0.16 * height : line.top > 0.84 * height) || !(clear >= tallest))
        return std::nullopt;
    // A page number at the line's aligned end with a centred title (below) is evidence enough for
    // a line's height of clear space, as in tightly set journal heads; other lines need 1.5 times.
    line.spaced = clear >= 1.5 * tallest;
    for (const TextSegment &s : line.segments)
        if (!(s.fontSize <= frame.size + 0.5))
            return std::nullopt;
    return line;
}

// An edge line with a page number of its own at one end: the number, and the rest of the line
// keyed as repeated text is, so that the same head on other pages gives the same key.
struct NumberedLine {
    QString number;
    QString key;
};

std::optional<NumberedLine> numberedLine(const EdgeLine &line)
{
    const QList<TextSegment> &segments = line.segments;
    const bool first = isPageNumber(segments.first().text);
    const bool last = isPageNumber(segments.last().text);
    if (segments.size() < 2 || !(first || last))
        return std::nullopt;
    QStringList words;
    for (qsizetype i = first ? 1 : 0; i < segments.size() - (last ? 1 : 0); ++i)
        words += Text::splitWhiteSpace(segments[i].text);
    // Words, or a date in digits ("2023-02-17"), as manual pages set between version and page.
    const QString key = furnitureKey(words.join(u' '));
    if (!std::any_of(key.begin(), key.end(), [](QChar c) { return c.isLetter(); }) && !isDate(words.join(u' ')))
        return std::nullopt;
    return NumberedLine{Text::trimSpaces((last ? segments.last() : segments.first()).text), key};
}

// One edge line of the page (top or bottom) when it is furniture.
QList<TextSegment> edgeLine(const PageInput &page, const Frame &frame, bool top)
{
    const std::optional<EdgeLine> edge = edgeLineAt(page, frame, top);
    if (!edge)
        return {};
    const QList<TextSegment> &line = edge->segments;
    const bool restEmpty = edge->restEmpty;
    const bool spaced = edge->spaced;
    const TextSegment &first = line.first();
    const TextSegment &last = line.last();
    const bool flushLeft = std::abs(first.box.x - frame.left) < 1;
    const bool flushRight = std::abs(last.box.maxX() - frame.right) < 1;
    const bool firstNumber = isPageNumber(first.text);
    const bool lastNumber = isPageNumber(last.text);

    if (restEmpty && (firstNumber || lastNumber))
        return line;
    if (!spaced && line.size() == 1)
        return {};
    if (line.size() == 1) {
        const bool centred = std::abs(centreOf(first.box) - frame.centre()) < 0.05 * page.width;
        return firstNumber && (flushLeft || flushRight || centred) ? line : QList<TextSegment>{};
    }
    if (!((firstNumber && flushLeft) || (lastNumber && flushRight)))
        return {};
    QList<TextSegment> middle;
    for (const TextSegment &s : line)
        if (!((s == first || s == last) && isPageNumber(s.text)))
            middle.append(s);
    if (flushLeft && flushRight && spaced)
        return line;
    if (!middle.isEmpty()) {
        const double left = smallest(middle, [](const TextSegment &s) { return s.box.x; });
        const double right = largest(middle, [](const TextSegment &s) { return s.box.maxX(); });
        if (std::abs((left + right) * 0.5 - frame.centre()) < 2)
            return line;
    }
    return {};
}

} // namespace

namespace {

std::optional<qint64> nearest(const std::vector<qint64> &sorted, qint64 index)
{
    const auto above = std::lower_bound(sorted.begin(), sorted.end(), index);
    std::optional<qint64> best;
    if (above != sorted.begin())
        best = *(above - 1);
    if (above != sorted.end()) {
        const quint64 up = quint64(*above) - quint64(index);
        if (!best || up < quint64(index) - quint64(*best))
            best = *above;
    }
    return best;
}

} // namespace

void FrameBorrowing::add(qint64 index, const Frame &frame)
{
    if (m_frames.contains(index))
        return;
    m_frames.insert(index, frame);
    auto &list = m_byParity[index & 1];
    list.insert(std::upper_bound(list.begin(), list.end(), index), index);
}

std::optional<Frame> FrameBorrowing::borrowed(qint64 index) const
{
    if (const auto same = nearest(m_byParity[index & 1], index))
        return m_frames.value(*same);
    if (const auto other = nearest(m_byParity[(index & 1) ^ 1], index))
        return m_frames.value(*other);
    return std::nullopt;
}

bool isPageNumber(QStringView text)
{
    static const Regex number(u"^(page\\s+)?[0-9ivxlc]{1,5}(\\s*(/|of)\\s*[0-9]{1,5})?$"_qs);
    static const Regex dashed(u"^[-–—]\\s*[0-9]{1,5}\\s*[-–—]$"_qs);
    const QString t = Text::lower(Text::trimSpaces(text));
    return number.contains(t) || dashed.contains(t);
}

QString furnitureKey(QStringView text)
{
    const QString lowered = Text::lower(text);
    QString key;
    key.reserve(lowered.size());
    for (const Text::Range &r : Text::graphemes(lowered)) {
        const QStringView character = QStringView(lowered).sliced(r.start, r.length);
        if (Text::isNumeric(firstCodePoint(character)))
            key.append(u'#');
        else
            key.append(character);
    }
    return Text::trimSpaces(key);
}

QString headingKey(QStringView text)
{
    return Text::splitWhiteSpace(Text::lower(text)).join(u' ');
}

QString withoutPageNumber(const QString &text)
{
    QStringList pieces = Text::splitWhiteSpace(text);
    if (pieces.size() >= 2 && isPageNumber(pieces.last())) {
        pieces.removeLast();
        return pieces.join(u' ');
    }
    return text;
}

std::optional<Frame> frameOf(const QList<TextSegment> &segments)
{
    return frameWithout(segments, nullptr);
}

namespace {

// The lowest segment of the page when it is a page number in the page's lowest quarter, placed as
// folios are and clear of the text above it; `close` asks only that the text above end over its top.
std::optional<TextSegment> footNumber(const PageInput &page, const std::optional<Frame> &fallback, bool close)
{
    if (page.segments.isEmpty())
        return std::nullopt;
    const TextSegment c = *firstBest(page.segments, [](const TextSegment &a, const TextSegment &b) {
        return a.box.y > b.box.y;
    });
    if (!isPageNumber(c.text) || !(c.box.y > 0.75 * page.height))
        return std::nullopt;
    const bool alone = std::all_of(page.segments.begin(), page.segments.end(), [&](const TextSegment &s) { return s == c; });
    if (alone)
        return c;
    std::optional<Frame> frame = frameWithout(page.segments, &c);
    if (!frame)
        frame = fallback;
    if (!frame)
        return std::nullopt;
    const double middle = centreOf(c.box);
    // Centred on the page counts too: one overfull line moves the frame's centre. A small folio's
    // top is its type's, not its taller font box's, which the last line's box may reach into.
    const bool smallCentred = c.fontSize < 0.85 * frame->size
        && (std::abs(middle - frame->centre()) < 2 || std::abs(middle - page.width * 0.5) < 2);
    const double ceiling = smallCentred ? c.box.maxY() - typeHeight(c) : close ? c.box.y : c.box.y - 1.5 * typeHeight(c);
    for (const TextSegment &o : page.segments)
        if (o.box.maxY() > ceiling && !(o == c))
            return std::nullopt;
    // Centred on the page as well: a page of displays or code has a frame that is off-centre.
    const bool placed = std::abs(middle - frame->centre()) < 0.05 * page.width
        || std::abs(middle - page.width * 0.5) < 0.05 * page.width || c.box.maxX() < frame->left + 1 || c.box.x > frame->right - 1
        || std::abs(c.box.x - frame->left) < 1 || std::abs(c.box.maxX() - frame->right) < 1;
    return placed ? std::optional<TextSegment>(c) : std::nullopt;
}

} // namespace

std::optional<TextSegment> lowFolio(const PageInput &page, const std::optional<Frame> &fallback)
{
    return footNumber(page, fallback, false);
}

QList<TextSegment> edgeFurniture(const PageInput &page, const std::optional<Frame> &fallback)
{
    std::optional<Frame> frame = frameOf(page);
    if (!frame)
        frame = fallback;
    if (!frame || page.segments.isEmpty())
        return {};
    return edgeLine(page, *frame, true) + edgeLine(page, *frame, false);
}

namespace {

bool wholeNumber(const QString &t)
{
    return !t.isEmpty() && t.size() <= 5 && std::all_of(t.begin(), t.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Answers whether some segment spans a height, by binary search over the segments sorted by top.
class Rows {
public:
    void add(const Box &box) { m_rows.emplace_back(box.y, box.maxY()); }
    void finish()
    {
        std::sort(m_rows.begin(), m_rows.end());
        for (std::size_t i = 1; i < m_rows.size(); ++i)
            m_rows[i].second = std::max(m_rows[i].second, m_rows[i - 1].second);
    }
    bool spans(double y) const
    {
        const auto after = std::upper_bound(m_rows.begin(), m_rows.end(), std::pair{y, std::numeric_limits<double>::infinity()});
        return after != m_rows.begin() && std::prev(after)->second >= y;
    }

private:
    std::vector<std::pair<double, double>> m_rows; // top, and the lowest bottom up to it
};

} // namespace

QList<TextSegment> lineNumbers(const PageInput &page, const std::optional<Frame> &fallback)
{
    std::optional<Frame> frame = frameOf(page);
    if (!frame)
        frame = fallback;
    if (!frame)
        return {};
    // Left of the frame a column of numbers aligns on its right edge, right of it on its left edge.
    // Between two columns of text they align on their right edge too, set in a gutter.
    enum class Side { left, gutter, right };
    struct Number {
        Side side;
        double edge;
        qint64 value;
        const TextSegment *segment;
    };
    QList<Number> numbers;
    Rows lines;
    std::vector<double> lefts, rights;
    for (const TextSegment &s : page.segments) {
        if (!std::isfinite(s.box.x) || !std::isfinite(s.box.maxX()) || !std::isfinite(s.box.y) || !std::isfinite(s.box.maxY()))
            continue;
        lefts.push_back(s.box.x);
        rights.push_back(s.box.maxX());
        const QString t = Text::trimSpaces(s.text);
        if (!wholeNumber(t))
            lines.add(s.box);
        else if (s.box.maxX() < frame->left + 1)
            numbers.append({Side::left, s.box.maxX(), t.toLongLong(), &s});
        else if (s.box.x > frame->right - 1)
            numbers.append({Side::right, s.box.x, t.toLongLong(), &s});
        else if (s.fontSize <= 0.9 * frame->size)
            numbers.append({Side::gutter, s.box.maxX(), t.toLongLong(), &s});
    }
    lines.finish();
    std::sort(lefts.begin(), lefts.end());
    std::sort(rights.begin(), rights.end());
    std::stable_sort(numbers.begin(), numbers.end(), [](const Number &a, const Number &b) {
        return std::pair{a.side, a.edge} < std::pair{b.side, b.edge};
    });
    QList<TextSegment> found;
    for (qsizetype first = 0, next = 0; first < numbers.size(); first = next) {
        for (next = first + 1; next < numbers.size() && numbers[next].side == numbers[first].side
             && numbers[next].edge - numbers[first].edge < 1;)
            ++next;
        const qsizetype count = next - first;
        if (count < 3)
            continue;
        QList<Number> column = numbers.mid(first, count);
        sortBy(column, [](const Number &n) { return n.segment->box.y; });
        const Side side = numbers[first].side;
        if (side == Side::gutter) {
            // A strip of the gutter that no other text crosses from the first number to the last.
            const double lo = smallest(column, [](const Number &n) { return n.segment->box.x; });
            const double hi = numbers[next - 1].edge;
            const double top = column.first().segment->box.y, bottom = column.last().segment->box.maxY();
            const bool crossed = std::any_of(page.segments.begin(), page.segments.end(), [&](const TextSegment &s) {
                return s.box.x < hi && s.box.maxX() > lo && s.box.y < bottom && s.box.maxY() > top
                    && !wholeNumber(Text::trimSpaces(s.text));
            });
            if (crossed)
                continue;
        } else {
            // The outermost text of the page: nothing else starts before a left column's edge, or
            // ends after a right column's.
            const qsizetype outside = side == Side::right
                ? qsizetype(rights.end() - std::upper_bound(rights.begin(), rights.end(), numbers[first].edge))
                : qsizetype(std::lower_bound(lefts.begin(), lefts.end(), numbers[next - 1].edge) - lefts.begin());
            if (outside != count)
                continue;
        }
        const qint64 step = column[1].value - column[0].value;
        bool rising = step > 0;
        for (qsizetype i = 2; rising && i < column.size(); ++i)
            rising = column[i].value - column[i - 1].value == step;
        // Each beside a line of text, not among the numbers of a diagram.
        rising = rising && std::all_of(column.begin(), column.end(), [&](const Number &n) {
            return lines.spans(n.segment->box.y + n.segment->box.height * 0.5);
        });
        if (rising)
            for (const Number &n : column)
                found.append(*n.segment);
    }
    return found;
}

std::optional<TextSegment> titleHead(const PageInput &page, const QSet<QString> &headings)
{
    if (page.segments.isEmpty())
        return std::nullopt;
    const TextSegment t = *firstBest(page.segments, [](const TextSegment &a, const TextSegment &b) {
        return a.box.y < b.box.y;
    });
    if (!(t.box.maxY() < 0.09 * page.height))
        return std::nullopt;
    if (!headings.contains(headingKey(t.text)) && !headings.contains(headingKey(withoutPageNumber(t.text))))
        return std::nullopt;
    double othersTop = std::numeric_limits<double>::infinity();
    bool anyOther = false;
    QList<double> sizes;
    for (const TextSegment &s : page.segments) {
        if (s == t)
            continue;
        anyOther = true;
        if (s.box.y < othersTop)
            othersTop = s.box.y;
        if (isLong(s))
            sizes.append(s.fontSize);
    }
    if (!anyOther || !(othersTop - t.box.maxY() >= 1.5 * typeHeight(t)))
        return std::nullopt;
    if (sizes.isEmpty() || !(t.fontSize <= upperMedian(sizes) + 0.5))
        return std::nullopt;
    return t;
}

namespace {

// A line of a page (a head, a foot, a folio): where it stands, its page number if it has one,
// and what it holds.
struct PlacedLine {
    qsizetype page;
    double top;
    QString number;
    QList<TextSegment> segments;
};

// The lines within a point of height of one line, counted by page, by number and by both, as a
// window slides over the lines sorted by height: every line enters and leaves it once.
class HeightWindow {
public:
    explicit HeightWindow(const QList<PlacedLine> &lines) : m_lines(lines) {}

    void moveTo(qsizetype j)
    {
        for (; m_hi < m_lines.size() && m_lines[m_hi].top - m_lines[j].top < 1; ++m_hi)
            count(m_lines[m_hi], 1);
        for (; m_lines[j].top - m_lines[m_lo].top >= 1; ++m_lo)
            count(m_lines[m_lo], -1);
    }
    qsizetype pages() const { return m_pages.size(); }
    // A line in the window on another page than `line` and under another number.
    bool otherPageAndNumber(const PlacedLine &line) const
    {
        return (m_hi - m_lo) - m_pages.value(line.page) - m_numbers.value(line.number)
            + m_both.value({line.page, line.number}) > 0;
    }

private:
    template <typename Key>
    static void add(QHash<Key, qsizetype> &counts, const Key &key, qsizetype step)
    {
        if ((counts[key] += step) == 0)
            counts.remove(key);
    }
    void count(const PlacedLine &line, qsizetype step)
    {
        add(m_pages, line.page, step);
        add(m_numbers, line.number, step);
        add(m_both, std::pair{line.page, line.number}, step);
    }

    const QList<PlacedLine> &m_lines;
    qsizetype m_lo = 0, m_hi = 0; // the window is [lo, hi)
    QHash<qsizetype, qsizetype> m_pages;
    QHash<QString, qsizetype> m_numbers;
    QHash<std::pair<qsizetype, QString>, qsizetype> m_both;
};

// Claims the lines that stand at the same height (within a point) as one on another page under
// another number.
void claimRecurring(QList<PlacedLine> &lines, std::vector<SegmentSet> &claimed)
{
    sortBy(lines, [](const PlacedLine &line) { return line.top; });
    HeightWindow window(lines);
    for (qsizetype j = 0; j < lines.size(); ++j) {
        window.moveTo(j);
        if (window.otherPageAndNumber(lines[j]))
            for (const TextSegment &s : lines[j].segments)
                claimed[lines[j].page].insert(s);
    }
}

// Claims the lines that stand at the same height (within a point) as lines on at least
// `threshold` pages in all, their own included, as repetition in the bands does.
void claimRepeated(QList<PlacedLine> &lines, qint64 threshold, std::vector<SegmentSet> &claimed)
{
    sortBy(lines, [](const PlacedLine &line) { return line.top; });
    HeightWindow window(lines);
    for (qsizetype j = 0; j < lines.size(); ++j) {
        window.moveTo(j);
        if (window.pages() >= threshold)
            for (const TextSegment &s : lines[j].segments)
                claimed[lines[j].page].insert(s);
    }
}

} // namespace

QList<PageInput> removeFurniture(const QList<PageInput> &pages)
{
    const qsizetype n = pages.size();
    const double body = bodySize(pages);

    // What each page holds on its own, the pages side by side: the keys of its top and bottom
    // bands, its headings, its frame.
    struct Own {
        QSet<QString> bandKeys;
        QSet<QString> headings;
        std::optional<Frame> frame;
    };
    std::vector<Own> own(static_cast<size_t>(n));
    sideBySide(n, [&](qsizetype i) {
        const PageInput &page = pages[i];
        Own &o = own[size_t(i)];
        for (const TextSegment &s : page.segments) {
            if (inBand(s, page.height))
                o.bandKeys.insert(furnitureKey(s.text));
            if (s.fontSize > body + 1)
                o.headings.insert(headingKey(s.text));
        }
        o.frame = frameOf(page);
    });
    QHash<QString, qint64> counts;
    QSet<QString> headings;
    FrameBorrowing frames;
    for (qsizetype i = 0; i < n; ++i) {
        for (const QString &key : own[size_t(i)].bandKeys)
            ++counts[key];
        headings.unite(own[size_t(i)].headings);
        if (own[size_t(i)].frame)
            frames.add(pages[i].index, *own[size_t(i)].frame);
    }
    const qint64 threshold = n <= 2 ? 2 : (n + 1) / 2;

    // Each page's candidate lines, side by side, gathered below in page order.
    struct Lines {
        std::optional<TextSegment> folio;
        std::optional<PlacedLine> foot;
        QList<std::pair<QString, PlacedLine>> numbered, repeated;
    };
    std::vector<Lines> candidates(static_cast<size_t>(n));
    sideBySide(n, [&](qsizetype i) {
        const PageInput &page = pages[i];
        Lines &found = candidates[size_t(i)];
        const std::optional<Frame> fallback = frames.borrowed(page.index);
        found.folio = lowFolio(page, fallback);
        if (const auto foot = found.folio ? found.folio : footNumber(page, fallback, true))
            found.foot = PlacedLine{i, foot->box.y, Text::trimSpaces(foot->text), {*foot}};
        const std::optional<Frame> frame = own[size_t(i)].frame ? own[size_t(i)].frame : fallback;
        if (!frame)
            return;
        for (const bool top : {true, false}) {
            const auto edge = edgeLineAt(page, *frame, top);
            if (!edge)
                continue;
            if (const auto line = numberedLine(*edge))
                found.numbered.append({line->key, PlacedLine{i, edge->top, line->number, edge->segments}});
            QStringList texts;
            for (const TextSegment &s : edge->segments)
                texts.append(s.text);
            const QString key = furnitureKey(texts.join(u' '));
            if (std::any_of(key.begin(), key.end(), [](QChar c) { return c.isLetter(); }))
                found.repeated.append({key, PlacedLine{i, edge->top, {}, edge->segments}});
        }
    });

    // Head and foot lines numbered at one end whose text comes back at the same height on another
    // page, under another number, are running heads and feet whatever the frame: an overfull line
    // or a page of figures moves the frame off the edges the number is set against.
    QHash<QString, QList<PlacedLine>> numbered;
    // Lines of words standing apart at the head or foot of the page, outside the bands, with the
    // same text at the same height on as many pages as band repetition asks and on three at least:
    // draft notices under each column, heads set low.
    QHash<QString, QList<PlacedLine>> repeated;
    // Folios by their height: one set close under a line that a tall bracket or formula reaches
    // down from counts when another page's folio (close or clear) stands at its height.
    QList<PlacedLine> feet;
    for (const Lines &found : candidates) {
        if (found.foot)
            feet.append(*found.foot);
        for (const auto &[key, line] : found.numbered)
            numbered[key].append(line);
        for (const auto &[key, line] : found.repeated)
            repeated[key].append(line);
    }
    std::vector<SegmentSet> claimed(static_cast<size_t>(n));
    for (QList<PlacedLine> &lines : numbered)
        claimRecurring(lines, claimed);
    claimRecurring(feet, claimed);
    for (QList<PlacedLine> &lines : repeated)
        claimRepeated(lines, std::max<qint64>(threshold, 3), claimed);

    QList<PageInput> cleaned(n);
    PageInput *out = cleaned.data();
    sideBySide(n, [&](qsizetype i) {
        const PageInput &page = pages[i];
        const std::optional<Frame> fallback = frames.borrowed(page.index);
        SegmentSet &pageClaimed = claimed[size_t(i)];
        if (candidates[size_t(i)].folio)
            pageClaimed.insert(*candidates[size_t(i)].folio);
        for (const TextSegment &s : edgeFurniture(page, fallback) + lineNumbers(page, fallback))
            pageClaimed.insert(s);
        if (const auto head = titleHead(page, headings))
            pageClaimed.insert(*head);
        PageInput kept{page.index, page.width, page.height, {}};
        kept.segments.reserve(page.segments.size());
        for (const TextSegment &s : page.segments) {
            const bool band = inBand(s, page.height)
                && (isPageNumber(s.text) || counts.value(furnitureKey(s.text)) >= threshold);
            if (!band && !pageClaimed.contains(s))
                kept.segments.append(s);
        }
        out[i] = std::move(kept);
    });
    return cleaned;
}

} // namespace Layout
