#include "PdfDocument.h"

#include "Engine.h"
#include "PdfLinks.h"

#include <QSet>

using namespace PdfEngine;

namespace {

struct OutlineReader {
    std::shared_ptr<DocumentCore> core;
    QSet<int> seen;

    void resolve(const PdfObject &item, PdfOutlineItem &out)
    {
        if (const std::optional<PdfDestination> dest = PdfLinks::destinationOf(item)) {
            out.page = dest->page;
            out.point = dest->point;
        }
    }

    // Reads the siblings starting at `first`, each item once, at most 64 levels deep.
    QList<PdfOutlineItem> siblings(PdfObject item, int depth)
    {
        QList<PdfOutlineItem> out;
        while (item.isDictionary() && depth < 64) {
            const int num = item.objectNumber();
            if (num > 0) {
                if (seen.contains(num))
                    break;
                seen.insert(num);
            }
            PdfOutlineItem entry;
            entry.title = item.value("Title").text();
            entry.objectNumber = num;
            entry.open = item.value("Count").toInteger() > 0;
            resolve(item, entry);
            entry.children = siblings(item.value("First"), depth + 1);
            out.append(entry);
            item = item.value("Next");
        }
        return out;
    }
};

} // namespace

QList<PdfOutlineItem> PdfDocument::outline() const
{
    if (isLocked())
        throw PdfFailure{PdfFailure::Kind::locked, -1, m_core->path};
    OutlineReader reader{m_core, {}};
    return reader.siblings(catalog().value("Outlines").value("First"), 0);
}
