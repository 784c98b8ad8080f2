#include <TavixCore/Furniture.h>

#include <TavixCore/LayoutSupport.h>
#include <TavixCore/PageMeasures.h>

#include <Foundation/Regex.h>
#include <Foundation/Text.h>

#include <QHash>
#include <array>
#include <map>
#include <vector>

namespace Layout {
namespace {

bool isLong(const TextSegment &s) { return chars(s.text) > 19; }
double centreOf(const Box &box) { return box.x + box.width * 0.5; }
bool inBand(const TextSegment &s, double height) { return s.box.maxY() < 0.09 * height || s.box.y > 0.91 * height; }

QList<TextSegment> without(const QList<TextSegment> &segments, const TextSegment &gone)
{
    QList<TextSegment> rest;
    for (const TextSegment &s : segments)
        if (!(s == gone))
            rest.append(s);
    return rest;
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

// The nearest page index with a frame whose distance from `index` is even (the same side of a
// spread), else the nearest one; on equal distance the smaller index.
class FrameBorrowing {
public:
    void add(qint64 index, const Frame &frame)
    {
        if (m_frames.contains(index))
            return;
        m_frames.insert(index, frame);
        auto &list = m_byParity[index & 1];
        list.insert(std::upper_bound(list.begin(), list.end(), index), index);
    }

    std::optional<Frame> borrowed(qint64 index) const
    {
        if (const auto same = nearest(m_byParity[index & 1], index))
            return m_frames.value(*same);
        if (const auto other = nearest(m_byParity[(index & 1) ^ 1], index))
            return m_frames.value(*other);
        return std::nullopt;
    }

private:
    static std::optional<qint64> nearest(const std::vector<qint64> &sorted, qint64 index)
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

    QHash<qint64, Frame> m_frames;
    std::array<std::vector<qint64>, 2> m_byParity;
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

// One edge line of the page (top or bottom) when it is furniture.
QList<TextSegment> edgeLine(const PageInput &page, const Frame &frame, bool top)
{
    const QList<TextSegment> &segments = page.segments;
    double reference;
    if (top) {
        reference = smallest(segments, [](const TextSegment &s) { return s.box.y; });
    } else {
        reference = firstBest(segments, [](const TextSegment &a, const TextSegment &b) {
                        return a.box.maxY() > b.box.maxY();
                    })->box.y;
    }
    QList<TextSegment> line, rest;
    // A segment equal to one of the line has the line's top, so the rest is all the others.
    for (const TextSegment &s : segments)
        (std::abs(s.box.y - reference) < 2 ? line : rest).append(s);
    if (line.isEmpty())
        return {};
    sortBy(line, [](const TextSegment &s) { return s.box.x; });

    const double lineTop = smallest(line, [](const TextSegment &s) { return s.box.y; });
    const double lineBottom = largest(line, [](const TextSegment &s) { return s.box.maxY(); });
    const double tallest = largest(line, [](const TextSegment &s) { return s.box.height; });
    const double height = page.height;
    if (top) {
        const double restTop = smallest(rest, [](const TextSegment &s) { return s.box.y; });
        if (!(lineBottom < 0.16 * height && restTop - lineBottom >= 1.5 * tallest))
            return {};
    } else {
        const double restBottom = largest(rest, [](const TextSegment &s) { return s.box.maxY(); });
        if (!(lineTop > 0.84 * height && lineTop - restBottom >= 1.5 * tallest))
            return {};
    }
    for (const TextSegment &s : line)
        if (!(s.fontSize <= frame.size + 0.5))
            return {};

    const TextSegment &first = line.first();
    const TextSegment &last = line.last();
    const bool flushLeft = std::abs(first.box.x - frame.left) < 1;
    const bool flushRight = std::abs(last.box.maxX() - frame.right) < 1;
    const bool firstNumber = isPageNumber(first.text);
    const bool lastNumber = isPageNumber(last.text);

    if (rest.isEmpty() && (firstNumber || lastNumber))
        return line;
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
    if (flushLeft && flushRight)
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
    QList<TextSegment> longOnes;
    QList<double> sizes;
    for (const TextSegment &s : segments) {
        if (isLong(s)) {
            longOnes.append(s);
            sizes.append(s.fontSize);
        }
    }
    if (longOnes.isEmpty())
        return std::nullopt;
    return Frame{smallest(longOnes, [](const TextSegment &s) { return s.box.x; }),
                 largest(longOnes, [](const TextSegment &s) { return s.box.maxX(); }),
                 upperMedian(sizes)};
}

std::optional<TextSegment> lowFolio(const PageInput &page, const std::optional<Frame> &fallback)
{
    if (page.segments.isEmpty())
        return std::nullopt;
    const TextSegment c = *firstBest(page.segments, [](const TextSegment &a, const TextSegment &b) {
        return a.box.y > b.box.y;
    });
    if (!isPageNumber(c.text) || !(c.box.y > 0.75 * page.height))
        return std::nullopt;
    const QList<TextSegment> others = without(page.segments, c);
    if (others.isEmpty())
        return c;
    std::optional<Frame> frame = frameOf(others);
    if (!frame)
        frame = fallback;
    if (!frame)
        return std::nullopt;
    const double middle = centreOf(c.box);
    const bool smallCentred = c.fontSize < 0.85 * frame->size && std::abs(middle - frame->centre()) < 2;
    const double ceiling = smallCentred ? c.box.y : c.box.y - 1.5 * c.box.height;
    for (const TextSegment &o : others)
        if (o.box.maxY() > ceiling)
            return std::nullopt;
    const bool placed = std::abs(middle - frame->centre()) < 0.05 * page.width
        || c.box.maxX() < frame->left + 1 || c.box.x > frame->right - 1
        || std::abs(c.box.x - frame->left) < 1 || std::abs(c.box.maxX() - frame->right) < 1;
    return placed ? std::optional<TextSegment>(c) : std::nullopt;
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
    const QList<TextSegment> others = without(page.segments, t);
    if (others.isEmpty())
        return std::nullopt;
    const double othersTop = smallest(others, [](const TextSegment &s) { return s.box.y; });
    if (!(othersTop - t.box.maxY() >= 1.5 * t.box.height))
        return std::nullopt;
    QList<double> sizes;
    for (const TextSegment &s : others)
        if (isLong(s))
            sizes.append(s.fontSize);
    if (sizes.isEmpty() || !(t.fontSize <= upperMedian(sizes) + 0.5))
        return std::nullopt;
    return t;
}

QList<PageInput> removeFurniture(const QList<PageInput> &pages)
{
    // Repetition: how many pages carry each key in their top or bottom band.
    QHash<QString, qint64> counts;
    for (const PageInput &page : pages) {
        QSet<QString> keys;
        for (const TextSegment &s : page.segments)
            if (inBand(s, page.height))
                keys.insert(furnitureKey(s.text));
        for (const QString &key : keys)
            ++counts[key];
    }
    const qint64 n = pages.size();
    const qint64 threshold = n <= 2 ? 2 : (n + 1) / 2;

    const double body = bodySize(pages);
    QSet<QString> headings;
    FrameBorrowing frames;
    for (const PageInput &page : pages) {
        for (const TextSegment &s : page.segments)
            if (s.fontSize > body + 1)
                headings.insert(headingKey(s.text));
        if (const auto frame = frameOf(page))
            frames.add(page.index, *frame);
    }

    QList<PageInput> cleaned;
    cleaned.reserve(pages.size());
    for (const PageInput &page : pages) {
        const std::optional<Frame> fallback = frames.borrowed(page.index);
        SegmentSet claimed;
        if (const auto folio = lowFolio(page, fallback))
            claimed.insert(*folio);
        for (const TextSegment &s : edgeFurniture(page, fallback))
            claimed.insert(s);
        if (const auto head = titleHead(page, headings))
            claimed.insert(*head);
        PageInput kept{page.index, page.width, page.height, {}};
        for (const TextSegment &s : page.segments) {
            const bool band = inBand(s, page.height)
                && (isPageNumber(s.text) || counts.value(furnitureKey(s.text)) >= threshold);
            if (!band && !claimed.contains(s))
                kept.segments.append(s);
        }
        cleaned.append(kept);
    }
    return cleaned;
}

} // namespace Layout
