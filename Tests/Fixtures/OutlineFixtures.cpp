// The fixture tool's outlines: outline-pages.pdf, whose entries mark pages a sidebar follows, and
// those a sidebar has to survive, outline-edges.pdf and the uncompressed form of outline-budget.pdf
// (see README.md).

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <string>
#include <vector>

namespace {

// Builds three PDF documents with MuPDF whose outlines range from well formed to odd to very long,
// and saves each to a path. The entry point stores the caller's context in this variable, which
// the helpers read, so it must be set before any of them runs. Each builder makes its pages first,
// then the outline root, then entries that point at the page objects, and saves before dropping
// its references. Helpers that return an object or document leave the caller a reference to drop.
fz_context *ctx = nullptr;

// One Letter page per text, each showing its text in Helvetica 24.
pdf_document *textPages(std::vector<pdf_obj *> &pages, const std::vector<std::string> &texts)
{
    // The caller owns the returned document and every reference appended to pages, which stay
    // usable as destination targets until dropped.
    pdf_document *doc = pdf_create_document(ctx);
    // Added to the document as an indirect object, so all pages share one resource dictionary and
    // one font.
    pdf_obj *res = pdf_add_new_dict(ctx, doc, 1);
    pdf_obj *font = pdf_add_new_dict(ctx, doc, 3);
    pdf_dict_put(ctx, font, PDF_NAME(Type), PDF_NAME(Font));
    pdf_dict_put(ctx, font, PDF_NAME(Subtype), PDF_NAME(Type1));
    pdf_dict_put_name(ctx, font, PDF_NAME(BaseFont), "Helvetica");
    pdf_dict_put_dict(ctx, res, PDF_NAME(Font), 1);
    pdf_dict_puts(ctx, pdf_dict_get(ctx, res, PDF_NAME(Font)), "F1", font);
    pdf_drop_obj(ctx, font);
    for (const std::string &text : texts) {
        // The text goes unescaped into a PDF string literal, so it must not contain backslashes or
        // unbalanced parentheses.
        const std::string content = std::string("BT /F1 24 Tf 72 700 Td (") + text + ") Tj ET";
        fz_buffer *contents = fz_new_buffer_from_copied_data(ctx, (const unsigned char *)content.data(), content.size());
        pdf_obj *page = pdf_add_page(ctx, doc, fz_make_rect(0, 0, 612, 792), 0, res, contents);
        fz_drop_buffer(ctx, contents);
        // Adding a page only creates its object; this puts it in the page tree, and -1 appends it,
        // so pages[i] is page i + 1.
        pdf_insert_page(ctx, doc, -1, page);
        pages.push_back(page);
    }
    pdf_drop_obj(ctx, res);
    return doc;
}

pdf_document *threePages(std::vector<pdf_obj *> &pages) { return textPages(pages, {"One", "Two", "Three"}); }

// An outline item under `parent`, after `previous` (or first); the caller drops it.
pdf_obj *item(pdf_document *doc, pdf_obj *parent, pdf_obj *previous, const char *title)
{
    pdf_obj *o = pdf_add_new_dict(ctx, doc, 4);
    // A null title leaves the Title key out altogether, which differs from a blank title.
    if (title)
        pdf_dict_put_text_string(ctx, o, PDF_NAME(Title), title);
    pdf_dict_put(ctx, o, PDF_NAME(Parent), parent);
    if (previous) {
        pdf_dict_put(ctx, previous, PDF_NAME(Next), o);
        pdf_dict_put(ctx, o, PDF_NAME(Prev), previous);
    } else {
        // Without a previous sibling the entry becomes the parent's First, so passing null for a
        // parent that already has children would cut those off from the First chain.
        pdf_dict_put(ctx, parent, PDF_NAME(First), o);
    }
    // Siblings are added in order, so the newest is the Last. Count is left to the caller.
    pdf_dict_put(ctx, parent, PDF_NAME(Last), o);
    return o;
}

void fitDest(pdf_obj *o, pdf_obj *page)
{
    pdf_obj *dest = pdf_dict_put_array(ctx, o, PDF_NAME(Dest), 2);
    // The destination holds a reference to the page object, not a page number.
    pdf_array_push(ctx, dest, page);
    pdf_array_push(ctx, dest, PDF_NAME(Fit));
}

pdf_obj *newOutlines(pdf_document *doc)
{
    pdf_obj *outlines = pdf_add_new_dict(ctx, doc, 4);
    pdf_dict_put(ctx, outlines, PDF_NAME(Type), PDF_NAME(Outlines));
    // Readers find the outline through the document catalog, so the root must be linked here;
    // garbage collection on save would otherwise discard it.
    pdf_dict_put(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root)), PDF_NAME(Outlines), outlines);
    return outlines;
}

void save(pdf_document *doc, const std::string &path)
{
    pdf_write_options opts = pdf_default_write_options;
    opts.do_compress = 1;
    // Drops objects that cannot be reached from the trailer, so whatever a fixture needs must be
    // linked in before saving.
    opts.do_garbage = 1;
    pdf_save_document(ctx, doc, path.c_str(), &opts);
}

// Ten pages ("Page 1" ... "Page 10") with entries on pages 3, 5 (with a child on 7) and 9.
void pagesOutline(const std::string &path)
{
    std::vector<std::string> texts;
    for (int i = 1; i <= 10; ++i)
        texts.push_back("Page " + std::to_string(i));
    std::vector<pdf_obj *> pages;
    pdf_document *doc = textPages(pages, texts);
    pdf_obj *outlines = newOutlines(doc);
    pdf_obj *three = item(doc, outlines, nullptr, "Three");
    fitDest(three, pages[2]);
    pdf_obj *five = item(doc, outlines, three, "Five");
    fitDest(five, pages[4]);
    pdf_obj *seven = item(doc, five, nullptr, "Seven");
    fitDest(seven, pages[6]);
    // A positive count marks the entry as open, with its one child showing.
    pdf_dict_put_int(ctx, five, PDF_NAME(Count), 1);
    pdf_obj *nine = item(doc, outlines, five, "Nine");
    fitDest(nine, pages[8]);
    // Counts the visible entries at all levels: three at the top plus the open child makes 4.
    pdf_dict_put_int(ctx, outlines, PDF_NAME(Count), 4);

    save(doc, path);
    for (pdf_obj *o : {three, five, seven, nine})
        pdf_drop_obj(ctx, o);
    for (pdf_obj *pg : pages)
        pdf_drop_obj(ctx, pg);
    pdf_drop_obj(ctx, outlines);
    pdf_drop_document(ctx, doc);
}

// Three pages ("One", "Two", "Three"); no outline entry leads to the first page.
void edges(const std::string &path)
{
    std::vector<pdf_obj *> pages;
    pdf_document *doc = threePages(pages);
    pdf_obj *outlines = newOutlines(doc);
    std::vector<pdf_obj *> top;
    auto add = [&](const char *title) {
        // The vector keeps the reference and supplies the previous sibling; callers borrow the
        // returned pointer and must not drop it.
        top.push_back(item(doc, outlines, top.empty() ? nullptr : top.back(), title));
        return top.back();
    };

    fitDest(add(" \t\n "), pages[1]); // blanks only
    pdf_obj *action = pdf_dict_put_dict(ctx, add(nullptr), PDF_NAME(A), 2); // no title; a GoTo action
    pdf_dict_put(ctx, action, PDF_NAME(S), PDF_NAME(GoTo));
    pdf_obj *d = pdf_dict_put_array(ctx, action, PDF_NAME(D), 5);
    pdf_array_push(ctx, d, pages[2]);
    pdf_array_push(ctx, d, PDF_NAME(XYZ));
    // Null left, top and zoom values mean the viewer keeps its current ones.
    for (int i = 0; i < 3; ++i)
        pdf_array_push(ctx, d, PDF_NULL);
    pdf_obj *outside = pdf_dict_put_array(ctx, add("  Outside\n"), PDF_NAME(Dest), 2); // page 100 of 3
    // A plain integer in place of a page reference, counted from zero.
    pdf_array_push_int(ctx, outside, 99);
    pdf_array_push(ctx, outside, PDF_NAME(Fit));
    pdf_obj *stray = pdf_add_new_dict(ctx, doc, 2); // a page that is not in the page tree
    pdf_dict_put(ctx, stray, PDF_NAME(Type), PDF_NAME(Page));
    pdf_dict_put_drop(ctx, stray, PDF_NAME(MediaBox), pdf_new_rect(ctx, doc, fz_make_rect(0, 0, 612, 792)));
    fitDest(add("Stray page"), stray);
    // The entry's destination still refers to the page, so it survives garbage collection on save.
    pdf_drop_obj(ctx, stray);
    // The action names its type but has no D key, so it leads nowhere.
    pdf_obj *bare = pdf_dict_put_dict(ctx, add("Action without Dest"), PDF_NAME(A), 1);
    pdf_dict_put(ctx, bare, PDF_NAME(S), PDF_NAME(GoTo));

    // 30 levels, one entry each, all on the second page.
    pdf_obj *parent = add("Deep 1");
    fitDest(parent, pages[1]);
    std::vector<pdf_obj *> deep;
    // Each entry is the sole child of the one before. Deep 1 is held in top, so this vector holds
    // the other 29.
    for (int level = 2; level <= 30; ++level) {
        const std::string title = "Deep " + std::to_string(level);
        deep.push_back(item(doc, parent, nullptr, title.c_str()));
        fitDest(deep.back(), pages[1]);
        parent = deep.back();
    }

    save(doc, path);
    for (pdf_obj *o : top)
        pdf_drop_obj(ctx, o);
    for (pdf_obj *o : deep)
        pdf_drop_obj(ctx, o);
    for (pdf_obj *pg : pages)
        pdf_drop_obj(ctx, pg);
    pdf_drop_obj(ctx, outlines);
    pdf_drop_document(ctx, doc);
}

// 20,050 entries: "Entry 0" with two children, then 20,047 untitled entries beside it.
void budget(const std::string &path)
{
    std::vector<pdf_obj *> pages;
    pdf_document *doc = threePages(pages);
    pdf_obj *outlines = newOutlines(doc);
    pdf_obj *first = item(doc, outlines, nullptr, "Entry 0");
    fitDest(first, pages[0]);
    pdf_obj *child = item(doc, first, nullptr, "Child 0");
    pdf_drop_obj(ctx, item(doc, first, child, "Child 1"));
    pdf_drop_obj(ctx, child);
    // The rest as small as an entry can be: an untitled /Next link each.
    pdf_obj *previous = first;
    // With the first entry and its two children, 20,047 links make 20,050 entries.
    for (int i = 1; i <= 20047; ++i) {
        // Bypasses the item helper, so these entries have no Title, Parent or Prev and are
        // reachable only by following Next.
        pdf_obj *next = pdf_add_new_dict(ctx, doc, 1);
        pdf_dict_put(ctx, previous, PDF_NAME(Next), next);
        // Only the newest link is held at a time. The first pass releases the reference to Entry
        // 0, so it must not be dropped again later.
        pdf_drop_obj(ctx, previous);
        previous = next;
    }
    // Replaces Entry 0, which was recorded as Last when it was the only top-level entry.
    pdf_dict_put(ctx, outlines, PDF_NAME(Last), previous);
    pdf_drop_obj(ctx, previous);
    save(doc, path);
    for (pdf_obj *pg : pages)
        pdf_drop_obj(ctx, pg);
    pdf_drop_obj(ctx, outlines);
    pdf_drop_document(ctx, doc);
}

} // namespace

void outlinePages(fz_context *context, const std::string &outDir, const std::string &budgetPath)
{
    ctx = context;
    pagesOutline(outDir + "/outline-pages.pdf");
    edges(outDir + "/outline-edges.pdf");
    budget(budgetPath);
}
