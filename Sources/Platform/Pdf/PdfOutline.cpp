#include "PdfDocument.h"

#include "Engine.h"

#include <QSet>

using namespace PdfEngine;

namespace {

struct OutlineReader {
    std::shared_ptr<DocumentCore> core;
    QSet<int> seen;

    // The explicit destination an outline item or action points at, names looked up.
    PdfObject destination(PdfObject dest)
    {
        if (dest.kind() == PdfObject::Kind::name || dest.kind() == PdfObject::Kind::string) {
            Lock lock(core->mutex);
            pdf_obj *found = nullptr;
            try {
                guarded({}, [&](fz_context *ctx) {
                    found = pdf_keep_obj(ctx, pdf_lookup_dest(ctx, core->doc.get(), dest.handle()));
                });
            } catch (const PdfFailure &) {
            }
            dest = PdfObject(core, found);
        }
        if (dest.isDictionary())
            dest = dest.value("D");
        return dest;
    }

    void resolve(const PdfObject &item, PdfOutlineItem &out)
    {
        PdfObject target = item.value("Dest");
        if (target.isNull()) {
            const PdfObject action = item.value("A");
            if (action.value("S").name() == "GoTo")
                target = action.value("D");
        }
        const PdfObject dest = destination(target);
        if (dest.kind() != PdfObject::Kind::array || dest.count() < 1)
            return;
        const PdfObject page = dest.at(0);
        if (page.isDictionary()) {
            Lock lock(core->mutex);
            int number = -1;
            try {
                guarded({}, [&](fz_context *ctx) { number = pdf_lookup_page_number(ctx, core->doc.get(), page.handle()); });
            } catch (const PdfFailure &) {
            }
            if (number >= 0)
                out.page = number;
        } else if (page.kind() == PdfObject::Kind::integer) {
            out.page = int(page.toInteger());
        }
        const QByteArray fit = dest.at(1).name();
        auto coord = [&](int i) { return dest.at(i).isNumber() ? std::optional(dest.at(i).toNumber()) : std::nullopt; };
        std::optional<double> left, top;
        if (fit == "XYZ") {
            left = coord(2);
            top = coord(3);
        } else if (fit == "FitH" || fit == "FitBH") {
            top = coord(2);
        } else if (fit == "FitV" || fit == "FitBV") {
            left = coord(2);
        } else if (fit == "FitR") {
            left = coord(2);
            top = coord(5);
        }
        if (left || top)
            out.point = QPointF(left.value_or(0), top.value_or(0));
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
