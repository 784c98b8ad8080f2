/*
 * Prunes the outline of a file after pages were dropped and checks the result. The outline is read
 * twice, once through the PDF engine as a flat listing with page numbers and once as raw objects,
 * and both readings must have the same shape because they share their indices. removable decides
 * on the listing which items go, Pruning::link rewrites the links of the objects that stay, and
 * verifyOutline later compares the rewritten file with the old one. Where the raw outline cannot
 * be matched with the listing, it is left untouched.
 */
#include "PageTreeOutline.h"

#include "PDFBytesDocument.h"

#include <Pdf/PdfDocument.h>
#include <Pdf/PdfFailure.h>

#include <functional>

using PDFBytes::Dict;
using PDFBytes::Document;
using PDFBytes::Ref;
using PDFBytes::Value;

namespace PageTree {

namespace {

constexpr int maxDepth = 63;

void list(const QList<PdfOutlineItem> &items, int depth, QList<Entry> &out)
{
    if (depth > maxDepth)
        return;
    for (const PdfOutlineItem &item : items) {
        out.append({depth, item.title, item.page ? std::optional<qint64>(*item.page) : std::nullopt});
        list(item.children, depth + 1, out);
    }
}

// Thrown inside Pruning when the objects cannot be read as the listed tree; prunedOutline turns it
// into no change.
struct GiveUp {};

// The outline as objects of the file, read in the same depth-first order as the listing.
struct Pruning {
    // Its children are held as indices into nodes, which stay valid while that list grows.
    struct Node {
        Ref ref;
        Dict dict;
        QList<qsizetype> children;
    };

    const Document &document;
    const QList<Entry> &listing;
    const QList<bool> &remove;
    const QSet<qint64> &kept;
    QList<Node> nodes;
    QList<int> depths;
    QSet<qint64> visited;
    QList<PDFBytes::Written> written;

    // Follows the /First and /Next chain of one level and descends into each item before its next
    // sibling. That order gives each node the index its entry has in the listing.
    QList<qsizetype> children(const Dict &dict, int depth)
    {
        QList<qsizetype> result;
        std::optional<Value> next = dict.get(QStringLiteral("First"));
        while (next) {
            const auto ref = next->ref();
            // The visited set catches loops and items reached twice. Items deeper than the limit
            // are left out of the listing, so going on past them would shift every later index.
            if (!ref || depth > maxDepth || nodes.size() > listing.size() || visited.contains(ref->number))
                throw GiveUp();
            visited.insert(ref->number);
            std::optional<Dict> item;
            try {
                item = document.object(ref->number).value.dict();
            } catch (const PDFBytes::Failure &) {
                throw GiveUp();
            }
            if (!item)
                throw GiveUp();
            const qsizetype index = nodes.size();
            nodes.append({*ref, *item, {}});
            depths.append(depth);
            result.append(index);
            // The right side of an assignment runs first, so nodes[index] is looked up after the
            // recursion has grown the list and does not refer to moved memory.
            nodes[index].children = children(*item, depth + 1);
            next = item->get(QStringLiteral("Next"));
        }
        return result;
    }

    // What a parent needs to know of its children: the first and last that stay, and how many rows
    // show while the parent is open. Both ends are empty when no child stays.
    struct Linked {
        std::optional<qsizetype> first, last;
        qint64 visible = 0;
    };

    static Value refTo(const Ref &ref) { return Value::reference(ref.number, ref.generation); }

    // Relinks the staying siblings, their children first, since an item needs the ends and the
    // count from below. Removed items are passed over with their whole subtree, which removable
    // has already found removable too.
    Linked link(const QList<qsizetype> &siblings, const Ref &parent)
    {
        QList<qsizetype> staying;
        for (qsizetype i : siblings)
            if (!remove[i])
                staying.append(i);
        if (staying.isEmpty())
            return {};

        qint64 visible = 0;
        for (qsizetype k = 0; k < staying.size(); ++k) {
            const Node &node = nodes[staying[k]];
            Dict dict = node.dict;
            const Linked below = link(node.children, node.ref);
            const auto count = node.dict.get(QStringLiteral("Count"));
            // A positive /Count marks an open item. An item with no count is treated as closed.
            const bool open = count && count->intValue().value_or(0) >= 1;
            // Nothing is left below, so the item becomes a leaf and must not keep links to removed
            // items.
            if (!below.first || !below.last) {
                for (const char *key : {"First", "Last", "Count"})
                    dict.set(QLatin1StringView(key), std::nullopt);
            } else {
                dict.set(QStringLiteral("First"), refTo(nodes[*below.first].ref));
                dict.set(QStringLiteral("Last"), refTo(nodes[*below.last].ref));
                // The sign keeps the open or closed state. With three visible rows below, an open
                // item gets 3 and a closed one -3.
                dict.set(QStringLiteral("Count"), Value::number(QString::number(open ? below.visible : -below.visible)));
            }
            dict.set(QStringLiteral("Parent"), refTo(parent));
            dict.set(QStringLiteral("Prev"), k > 0 ? std::optional(refTo(nodes[staying[k - 1]].ref)) : std::nullopt);
            dict.set(QStringLiteral("Next"),
                     k + 1 < staying.size() ? std::optional(refTo(nodes[staying[k + 1]].ref)) : std::nullopt);
            const Entry &entry = listing[staying[k]];
            // The item stays because something below it stays. Its own page is gone, so it remains
            // as a heading without a target.
            if (entry.page && !kept.contains(*entry.page)) {
                dict.set(QStringLiteral("Dest"), std::nullopt);
                dict.set(QStringLiteral("A"), std::nullopt);
            }
            // Only items whose dictionary really changed are written.
            if (!(dict == node.dict))
                written.append({node.ref.number, node.ref.generation, PDFBytes::bytes(Value::dictionary(dict))});
            // An open item with three rows below adds 4 to its parent's count, a closed one adds
            // 1.
            visible += 1 + (open ? below.visible : 0);
        }
        return {staying.first(), staying.last(), visible};
    }
};

QSet<qint64> keptPages(const QList<Item> &plan)
{
    QSet<qint64> kept;
    for (const Item &item : plan)
        if (item.kind == Item::Kind::Existing)
            kept.insert(item.index);
    return kept;
}

} // namespace

QList<Entry> entries(const PdfDocument &document)
{
    QList<Entry> out;
    list(document.outline(), 0, out);
    return out;
}

QList<bool> removable(const QList<Entry> &entries, const QSet<qint64> &kept)
{
    QList<bool> flags(entries.size(), false);
    // Runs backwards because the items below an entry follow it in the list, and their flags must
    // be settled first. With a dropped parent, a dropped child and a kept child, the kept child
    // holds the parent while the dropped child still goes.
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        const Entry &entry = entries[i];
        // An item without a page is never removed, and so it also holds the items above it.
        if (!entry.page || kept.contains(*entry.page))
            continue;
        bool all = true;
        for (qsizetype j = i + 1; j < entries.size() && entries[j].depth > entry.depth && all; ++j)
            all = flags[j];
        flags[i] = all;
    }
    return flags;
}

std::optional<PrunedOutline> prunedOutline(const Document &document, const Dict &catalog, const QByteArray &base,
                                           const QList<Item> &plan)
{
    const auto outlines = catalog.get(QStringLiteral("Outlines"));
    // The root is rewritten under its own object number, so it has to be a reference.
    const auto rootRef = outlines ? outlines->ref() : std::nullopt;
    if (!rootRef)
        return std::nullopt;
    std::optional<Dict> root;
    QList<Entry> listing;
    try {
        root = document.object(rootRef->number).value.dict();
        listing = entries(PdfDocument::fromBytes(base));
    } catch (const PDFBytes::Failure &) {
        return std::nullopt;
    } catch (const PdfFailure &) {
        return std::nullopt;
    }
    if (!root)
        return std::nullopt;

    const QSet<qint64> kept = keptPages(plan);
    const QList<bool> remove = removable(listing, kept);
    if (!remove.contains(true))
        return std::nullopt; // pages only moved: destinations still hold

    // The root's number counts as visited from the start, so an item that points back at the root
    // makes the reading give up.
    Pruning pruning{document, listing, remove, kept, {}, {}, {rootRef->number}, {}};
    QList<qsizetype> top;
    try {
        top = pruning.children(*root, 0);
    } catch (const GiveUp &) {
        return std::nullopt;
    }
    QList<int> listedDepths;
    for (const Entry &entry : listing)
        listedDepths.append(entry.depth);
    if (pruning.depths != listedDepths)
        return std::nullopt; // the two readings do not describe the same tree

    const Pruning::Linked linked = pruning.link(top, *rootRef);
    // No item stays. The empty result tells the caller to drop the outline from the catalog.
    if (!linked.first || !linked.last)
        return PrunedOutline{{}, false};
    root->set(QStringLiteral("First"), Pruning::refTo(pruning.nodes[*linked.first].ref));
    root->set(QStringLiteral("Last"), Pruning::refTo(pruning.nodes[*linked.last].ref));
    root->set(QStringLiteral("Count"), Value::number(QString::number(linked.visible)));
    pruning.written.append({rootRef->number, rootRef->generation, PDFBytes::bytes(Value::dictionary(*root))});
    return PrunedOutline{pruning.written, true};
}

void verifyOutline(const PdfDocument &rewritten, const PdfDocument &base, const QList<Item> &plan)
{
    QList<Entry> before, after;
    try {
        before = entries(base);
        after = entries(rewritten);
    } catch (const PdfFailure &) {
        throw Failure::outlineChanged();
    }
    // Maps an old page index to its new position: if the plan's second item is old page 4, then 4
    // leads to 1.
    QHash<qint64, qint64> moved;
    for (qsizetype m = 0; m < plan.size(); ++m)
        if (plan[m].kind == Item::Kind::Existing)
            moved.insert(plan[m].index, m);

    QList<Entry> mapped = before;
    for (Entry &entry : mapped)
        entry.page = entry.page && moved.contains(*entry.page) ? std::optional(moved.value(*entry.page)) : std::nullopt;
    const QList<bool> remove = removable(before, keptPages(plan));
    QList<Entry> pruned;
    for (qsizetype i = 0; i < mapped.size(); ++i)
        if (!remove[i])
            pruned.append(mapped[i]);
    // Both forms are accepted because prunedOutline may have left the outline alone; its items
    // must then show the moved pages, and no page where theirs was dropped.
    if (after != pruned && after != mapped)
        throw Failure::outlineChanged();
}

} // namespace PageTree
