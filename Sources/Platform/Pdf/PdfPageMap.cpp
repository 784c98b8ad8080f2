#include "Engine.h"

#include <algorithm>

namespace PdfEngine {

namespace {

void mapPages(fz_context *ctx, DocumentCore &core)
{
    if (core.pagesMapped || core.locked)
        return;
    fz_try(ctx)
    {
        pdf_load_page_tree(ctx, core.doc.get());
        core.pagesMapped = true;
    }
    fz_catch(ctx)
    {
        // A tree the table cannot hold (a kid without its type, say): lookups walk it instead.
    }
}

} // namespace

pdf_obj *DocumentCore::pageObject(fz_context *ctx, int index)
{
    mapPages(ctx, *this);
    if (!pagesMapped)
        return pdf_lookup_page_obj(ctx, doc.get(), index);
    // Through the table the engine answers with the page's dictionary itself, and a reference of
    // its own to it; callers want what a walk finds, the reference that the page's parent holds.
    if (index >= 0 && size_t(index) < pageReferences.size() && pageReferences[size_t(index)])
        return pageReferences[size_t(index)].get();
    pdf_obj *page = pdf_lookup_page_obj(ctx, doc.get(), index);
    const int number = pdf_obj_parent_num(ctx, page);
    pdf_drop_obj(ctx, page);
    if (pageReferences.size() <= size_t(index))
        pageReferences.resize(size_t(pdf_count_pages(ctx, doc.get())));
    pdf_obj *reference = newReference(ctx, doc.get(), number);
    pageReferences[size_t(index)].reset(reference);
    return reference;
}

// The pages whose objects the engine may look up by number while it loads page `index`: the page
// itself, and each page a link names by number (the engine reads the page's links as it loads it).
// More than it looks up does no harm.
void DocumentCore::pagesLookedUpLoading(fz_context *ctx, int index)
{
    lookups.clear();
    lookups.push_back({index, nullptr, 0});
    const int count = pdf_count_pages(ctx, doc.get());
    pdf_obj *annots = pdf_dict_get(ctx, pageObject(ctx, index), PDF_NAME(Annots));
    for (int i = 0, n = pdf_array_len(ctx, annots); i < n; ++i) {
        pdf_obj *annot = pdf_array_get(ctx, annots, i);
        pdf_obj *aa = pdf_dict_get(ctx, annot, PDF_NAME(AA));
        for (pdf_obj *dest : {pdf_dict_get(ctx, annot, PDF_NAME(Dest)), pdf_dict_getp(ctx, annot, "A/D"),
                              pdf_dict_getp(ctx, aa, "U/D"), pdf_dict_getp(ctx, aa, "D/D")}) {
            if (pdf_is_name(ctx, dest) || pdf_is_string(ctx, dest))
                dest = pdf_lookup_dest(ctx, doc.get(), dest);
            if (pdf_is_dict(ctx, dest))
                dest = pdf_dict_get(ctx, dest, PDF_NAME(D));
            pdf_obj *first = pdf_array_get(ctx, dest, 0);
            const int page = pdf_to_int(ctx, first);
            if (pdf_is_int(ctx, first) && page >= 0 && page < count)
                lookups.push_back({page, nullptr, 0});
        }
    }
    std::sort(lookups.begin(), lookups.end(), [](const Lookup &a, const Lookup &b) { return a.page < b.page; });
    lookups.erase(std::unique(lookups.begin(), lookups.end(),
                              [](const Lookup &a, const Lookup &b) { return a.page == b.page; }),
                  lookups.end());
}

fz_page *DocumentCore::loadPage(fz_context *ctx, int index)
{
    mapPages(ctx, *this);
    if (!pagesMapped)
        return withinPageCeiling(ctx, [&] { return fz_load_page(ctx, reinterpret_cast<fz_document *>(doc.get()), index); });
    // Through the table, each lookup the engine makes keeps a reference to the page object it
    // finds and never gives it back, on success and on failure alike: held by nobody, the page's
    // dictionary would outlive the document. Each reference taken while the page loads, beyond the
    // loaded page's own, is given back. (A walk of the tree lends the parent's reference instead.)
    fz_page *page = nullptr;
    fz_try(ctx)
    {
        pagesLookedUpLoading(ctx, index);
        for (Lookup &lookup : lookups) {
            lookup.object = pdf_keep_obj(ctx, pdf_resolve_indirect(ctx, pageObject(ctx, lookup.page)));
            lookup.refs = pdf_obj_refs(ctx, lookup.object);
        }
        page = withinPageCeiling(ctx, [&] { return fz_load_page(ctx, reinterpret_cast<fz_document *>(doc.get()), index); });
    }
    fz_always(ctx)
    {
        // A page the engine still had open is handed out again without a lookup.
        pdf_obj *own = page && page->refs == 1 ? reinterpret_cast<pdf_page *>(page)->obj : nullptr;
        for (const Lookup &lookup : lookups) {
            for (int kept = pdf_obj_refs(ctx, lookup.object) - lookup.refs - (lookup.object == own); kept > 0; --kept)
                pdf_drop_obj(ctx, lookup.object);
            pdf_drop_obj(ctx, lookup.object);
        }
        lookups.clear();
    }
    fz_catch(ctx) fz_rethrow(ctx);
    return page;
}

int DocumentCore::pageNumber(fz_context *ctx, pdf_obj *page)
{
    mapPages(ctx, *this);
    if (!pagesMapped || pdf_is_indirect(ctx, page))
        return pdf_lookup_page_number(ctx, doc.get(), page);
    // The table knows pages by object number, which a dictionary read from the file carries as
    // its parent's number.
    pdf_obj *reference = pdf_new_indirect(ctx, doc.get(), pdf_obj_parent_num(ctx, page), 0);
    int number = -1;
    fz_try(ctx) number = pdf_lookup_page_number(ctx, doc.get(), reference);
    fz_always(ctx) pdf_drop_obj(ctx, reference);
    fz_catch(ctx) fz_rethrow(ctx);
    return number;
}

std::optional<DocumentCore::PageTable> DocumentCore::pageTable(fz_context *ctx)
{
    pdf_document *d = doc.get();
    if (locked || recounted || pdf_was_repaired(ctx, d))
        return std::nullopt;
    mapPages(ctx, *this);
    if (!pagesMapped || !d->fwd_page_map || !d->rev_page_map)
        return std::nullopt;
    const auto n = size_t(d->map_page_count);
    return PageTable{{d->fwd_page_map, d->fwd_page_map + n}, {d->rev_page_map, d->rev_page_map + n}, d->startxref,
                     pdf_xref_len(ctx, d)};
}

bool DocumentCore::takePageTable(fz_context *ctx, const PageTable &table)
{
    pdf_document *d = doc.get();
    const int n = int(table.objects.size());
    if (locked || pagesMapped || d->fwd_page_map || d->page_map_nesting != 0 || n <= 0
        || d->startxref != table.startxref || pdf_xref_len(ctx, d) != table.xrefLength || pdf_was_repaired(ctx, d)
        || pdf_count_pages(ctx, d) != n)
        return false;
    // The state the engine's own walk leaves (pdf_load_page_tree once), dropped the same way.
    int *forward = fz_malloc_array(ctx, n, int);
    pdf_rev_page_map *reverse = nullptr;
    fz_try(ctx) reverse = fz_malloc_array(ctx, n, pdf_rev_page_map);
    fz_catch(ctx)
    {
        fz_free(ctx, forward);
        fz_rethrow(ctx);
    }
    std::copy(table.objects.begin(), table.objects.end(), forward);
    std::copy(table.pages.begin(), table.pages.end(), reverse);
    d->map_page_count = n;
    d->fwd_page_map = forward;
    d->rev_page_map = reverse;
    d->page_map_nesting = 1;
    pagesMapped = true;
    return true;
}

void DocumentCore::pageTreeChanging(fz_context *ctx)
{
    pageReferences.clear();
    if (pagesMapped)
        pdf_drop_page_tree(ctx, doc.get());
    pagesMapped = false;
}

} // namespace PdfEngine
