#include <TavixCore/Headings.h>

#include <TavixCore/HeadingTests.h>
#include <TavixCore/LayoutSupport.h>

#include <QHash>
#include <QSet>

namespace Layout {
namespace {

std::optional<QString> parentOf(const std::optional<QString> &number)
{
    if (!number)
        return std::nullopt;
    const qsizetype dot = number->lastIndexOf(u'.');
    if (dot < 0)
        return std::nullopt;
    return number->left(dot);
}

struct Key {
    double size = 0;
    std::optional<QString> number;
};

bool opensPage(const QList<Draft> &drafts, qsizetype i)
{
    return i == 0 || drafts[i - 1].block.page != drafts[i].block.page;
}

} // namespace

QList<Block> levels(const QList<Draft> &drafts)
{
    QList<qsizetype> positions;
    QList<Key> keys;
    for (qsizetype i = 0; i < drafts.size(); ++i) {
        if (drafts[i].block.kind.isHeading()) {
            positions.append(i);
            keys.append({halfPoint(drafts[i].size), headingNumber(drafts[i].block.text)});
        }
    }

    // An unnumbered heading that opens its page, followed by a subsection of its size, counts as
    // the subsection's parent.
    QHash<QString, qsizetype> numbered;
    for (const Key &k : keys)
        if (k.number)
            ++numbered[*k.number];
    for (qsizetype j = 1; j < keys.size(); ++j) {
        const auto parent = parentOf(keys[j].number);
        if (parent && !numbered.contains(*parent) && !keys[j - 1].number && keys[j - 1].size == keys[j].size
            && opensPage(drafts, positions[j - 1])) {
            keys[j - 1].number = parent;
            ++numbered[*parent];
        }
    }

    // A numbered parent set smaller than its child is lifted to the child's size: the lift of a
    // size is the largest child size above it.
    QHash<QString, double> largestChild;
    for (const Key &k : keys)
        if (const auto parent = parentOf(k.number))
            largestChild[*parent] = std::max(largestChild.value(*parent, k.size), k.size);
    QHash<double, double> lifts;
    for (const Key &m : keys) {
        if (!m.number || !largestChild.contains(*m.number))
            continue;
        const double child = largestChild.value(*m.number);
        if (m.size < child)
            lifts[m.size + 0.0] = std::max(lifts.value(m.size + 0.0, 0), child);
    }
    auto lifted = [&](double size) { return lifts.value(size + 0.0, size); };
    QSet<std::pair<double, QString>> liftedKeys;
    for (const Key &k : keys)
        if (k.number)
            liftedKeys.insert({lifted(k.size) + 0.0, *k.number});

    auto levelKey = [&](const Draft &d) {
        const double s = lifted(halfPoint(d.size));
        if (partLabelPattern().contains(d.block.text))
            return s + 0.25;
        const auto parent = parentOf(headingNumber(d.block.text));
        if (parent && liftedKeys.contains({s + 0.0, *parent}))
            return s - 0.25;
        return s;
    };

    QList<double> ranks;
    QList<double> ownKeys;
    for (qsizetype p : positions) {
        ownKeys.append(levelKey(drafts[p]));
        ranks.append(ownKeys.last());
    }
    std::sort(ranks.begin(), ranks.end(), [](double a, double b) { return ascending(b, a); });
    ranks.erase(std::unique(ranks.begin(), ranks.end()), ranks.end());

    QList<Block> blocks;
    blocks.reserve(drafts.size());
    qsizetype h = 0;
    for (const Draft &d : drafts) {
        Block block = d.block;
        if (block.kind.isHeading()) {
            const qsizetype place = ranks.indexOf(ownKeys[h++]);
            block.kind = BlockKind::heading(place < 0 ? 1 : std::min<qint64>(place + 1, 5));
        }
        blocks.append(block);
    }
    return blocks;
}

} // namespace Layout
