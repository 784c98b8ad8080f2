#include "PageSidebar.h"

#include <Pdf/PdfDocument.h>
#include <Pdf/PdfLinks.h>

namespace {

constexpr int deepest = 23; // depth of the last level kept (24 levels)

// The children of `parent`, each one's own children walked before the next sibling, so that the
// budget keeps the first entries in depth-first order.
QList<OutlineNode> nodes(const PdfObject &parent, const QList<int> &path, int depth, int &budget)
{
    QList<OutlineNode> out;
    if (depth > deepest)
        return out;
    PdfObject item = parent.value("First");
    for (int i = 0; budget > 0 && item.isDictionary(); ++i, item = item.value("Next")) {
        --budget;
        OutlineNode node;
        node.path = path;
        node.path.append(i);
        QList<OutlineNode> children = nodes(item, node.path, depth + 1, budget);
        if (!children.isEmpty())
            node.children = std::move(children);
        if (const std::optional<PdfDestination> dest = PdfLinks::destinationOf(item))
            node.page = dest->page;
        node.label = item.value("Title").text().trimmed();
        if (node.label.isEmpty())
            node.label = QStringLiteral("Untitled");
        out.append(std::move(node));
    }
    return out;
}

void visit(const QList<OutlineNode> &nodes, int page, std::optional<QList<int>> &found)
{
    for (const OutlineNode &node : nodes) {
        if (node.page && *node.page <= page)
            found = node.path;
        if (node.children)
            visit(*node.children, page, found);
    }
}

PdfObject outlineRoot(const PdfDocument &document) { return document.catalog().value("Outlines"); }

} // namespace

bool OutlineNode::operator==(const OutlineNode &other) const
{
    return path == other.path && label == other.label && page == other.page && children == other.children;
}

QList<OutlineNode> OutlineNode::tree(const PdfDocument &document, int limit)
{
    const PdfObject root = outlineRoot(document);
    if (!root.isDictionary())
        return {};
    int budget = limit;
    return nodes(root, {}, 0, budget);
}

std::optional<PdfObject> OutlineNode::entry(const QList<int> &path, const PdfDocument &document)
{
    PdfObject item = outlineRoot(document);
    for (int index : path) {
        if (!item.isDictionary() || index < 0)
            return std::nullopt;
        item = item.value("First");
        for (int i = 0; i < index && item.isDictionary(); ++i)
            item = item.value("Next");
    }
    if (!item.isDictionary())
        return std::nullopt;
    return item;
}

int OutlineNode::count(const QList<OutlineNode> &nodes)
{
    int n = 0;
    for (const OutlineNode &node : nodes)
        n += 1 + (node.children ? count(*node.children) : 0);
    return n;
}

std::optional<QList<int>> OutlineNode::current(const QList<OutlineNode> &nodes, int page)
{
    std::optional<QList<int>> found;
    visit(nodes, page, found);
    return found;
}
