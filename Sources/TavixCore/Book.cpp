#include <TavixCore/Book.h>

#include <Foundation/Text.h>

#include <algorithm>

namespace {

bool same(const QString &a, const QString &b) { return Text::canonicallyEqual(a, b); }

bool same(const std::optional<QString> &a, const std::optional<QString> &b)
{
    return a.has_value() == b.has_value() && (!a || same(*a, *b));
}

bool same(const QStringList &a, const QStringList &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const QString &x, const QString &y) { return same(x, y); });
}

template <typename T, typename Pick>
QList<T> collect(const QList<Block> &blocks, Pick pick)
{
    QList<T> out;
    for (const Block &block : blocks)
        if (auto item = pick(block))
            out.append(*item);
    return out;
}

} // namespace

Box Box::united(const Box &other) const
{
    const double left = std::min(x, other.x);
    const double top = std::min(y, other.y);
    return {left, top, std::max(maxX(), other.maxX()) - left, std::max(maxY(), other.maxY()) - top};
}

bool operator==(const TextSegment &a, const TextSegment &b)
{
    return a.box == b.box && a.fontSize == b.fontSize && same(a.text, b.text);
}

bool operator==(const PageInput &a, const PageInput &b)
{
    return a.index == b.index && a.width == b.width && a.height == b.height && a.segments == b.segments;
}

bool operator==(const Table &a, const Table &b)
{
    return same(a.caption, b.caption)
        && std::equal(a.rows.begin(), a.rows.end(), b.rows.begin(), b.rows.end(),
                      [](const QStringList &x, const QStringList &y) { return same(x, y); });
}

bool operator==(const Figure &a, const Figure &b) { return a.box == b.box && same(a.caption, b.caption); }

bool operator==(const Equation &a, const Equation &b)
{
    return a.box == b.box && a.bodySize == b.bodySize && same(a.numbers, b.numbers) && same(a.source, b.source);
}

qint64 Block::pageAt(qint64 offset) const
{
    for (auto turn = turns.crbegin(); turn != turns.crend(); ++turn)
        if (turn->at <= offset)
            return turn->page;
    return page;
}

bool operator==(const Block &a, const Block &b)
{
    return a.page == b.page && a.turns == b.turns && a.kind == b.kind && same(a.text, b.text);
}

QList<Table> Book::tables() const
{
    return collect<Table>(blocks, [](const Block &b) { return b.kind.asTable(); });
}

QList<Figure> Book::figures() const
{
    return collect<Figure>(blocks, [](const Block &b) { return b.kind.asFigure(); });
}

QList<Equation> Book::equations() const
{
    return collect<Equation>(blocks, [](const Block &b) { return b.kind.asEquation(); });
}

QStringList Book::headings() const
{
    return collect<QString>(blocks, [](const Block &b) { return b.kind.isHeading() ? &b.text : nullptr; });
}

QStringList Book::paragraphs() const
{
    return collect<QString>(blocks, [](const Block &b) { return b.kind.isParagraph() ? &b.text : nullptr; });
}

QStringList Book::footnotes() const
{
    return collect<QString>(blocks, [](const Block &b) { return b.kind.isFootnote() ? &b.text : nullptr; });
}

bool operator==(const Book &a, const Book &b) { return same(a.title, b.title) && a.blocks == b.blocks; }
