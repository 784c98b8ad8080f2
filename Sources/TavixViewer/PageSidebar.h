#pragma once
// What the document window's sidebar needs that is not a view: its two kinds, the thumbnail of a
// page, and the document outline as a plain tree made once. Callable from any thread, one thread
// per document at a time.

#include <Pdf/PdfObject.h>

#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>

#include <optional>

class PdfDocument;
class PdfPage;
class PdfPageGeometry;
class ThemedPages;

class SidebarKind {
public:
    // Raw values "pages" and "outline".
    enum Case { pages, outline };

    static constexpr char key[] = "viewer.sidebar"; // the raw value, or "" while hidden

    constexpr SidebarKind(Case value) : m_case(value) {}
    constexpr operator Case() const { return m_case; }

    static QList<SidebarKind> allCases();
    // Exact and case-sensitive.
    static std::optional<SidebarKind> fromRawValue(const QString &raw);
    QString rawValue() const;
    QString id() const { return rawValue(); }
    QString name() const;      // "Thumbnails", "Table of Contents"
    QString shortName() const; // "Pages", "Contents"

private:
    Case m_case;
};

namespace PageThumbnail {

// The crop box's size as shown (turned a quarter: width and height swapped), in points. A box the
// file gives no width or height keeps that size here, though the engine shows another in its place.
QSizeF size(const PdfPage &page);
// The same from the page's boxes and dictionary, for a page not loaded.
QSizeF size(const PdfPageGeometry &geometry, const PdfObject &dictionary);
// The page `width` points wide at `scale` pixels per point, drawn in the current page theme on
// white. None for a page without area, a bitmap past the pixel budget, or a page that cannot be drawn.
std::optional<QImage> image(const ThemedPages &pages, const PdfPage &page, double width, double scale);

// Pixels a thumbnail may have (64 MiB of bitmap).
inline constexpr qint64 pixelBudget = qint64(1) << 24;

} // namespace PageThumbnail

// One entry of the document outline, identified by its path of child indices from the root.
struct OutlineNode {
    QList<int> path;
    QString label;                          // trimmed; "Untitled" when blank
    std::optional<int> page;                // of its destination, when that is a page of the document
    std::optional<QList<OutlineNode>> children; // none rather than empty

    // Field by field (defined out of line: the children's comparison needs this one).
    bool operator==(const OutlineNode &other) const;

    // The top-level entries. At most `limit` entries in all, the first in depth-first order, and
    // at most 24 levels.
    static QList<OutlineNode> tree(const PdfDocument &document, int limit);
    // The outline item at `path` (the outline's root for an empty one); its destination is its
    // /Dest, else its GoTo action's, as PdfLinks::destination resolves them.
    static std::optional<PdfObject> entry(const QList<int> &path, const PdfDocument &document);
    // Nodes in the list and under it.
    static int count(const QList<OutlineNode> &nodes);
    // The last node in reading order whose page is at most `page`.
    static std::optional<QList<int>> current(const QList<OutlineNode> &nodes, int page);
};
