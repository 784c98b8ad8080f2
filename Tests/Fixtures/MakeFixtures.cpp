// Writes the PDF fixtures of Tests/Fixtures (see README.md there).
//
//   make-fixtures OUTPUT_DIR
//
// Pages are written with MuPDF's PDF writer; content streams are spelled out here so every
// glyph's position is known. Next to each text page a JSON file records where each line was drawn
// (x of every character, the baseline), in points from the top left of the crop box, y down.
// The encrypted and object-stream files are made by running `qpdf` (found through LW_QPDF or PATH).
// A MuPDF error ends the program (MuPDF's default for an uncaught error).

#include <cmath>
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <vector>

extern char **environ;

void themePages(fz_context *ctx, const std::string &outDir); // ThemeFixtures.cpp
void outlinePages(fz_context *ctx, const std::string &outDir, const std::string &budgetPath); // OutlineFixtures.cpp

namespace {

fz_context *ctx = nullptr;
std::string outDir;

std::string num(double v)
{
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
    std::string s(buf, r.ptr);
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s == "-0" ? "0" : s;
}

std::string pdfString(std::string_view s)
{
    std::string out = "(";
    for (char c : s) {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + ")";
}

std::string jsonString(std::string_view s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string path(std::string_view name) { return outDir + "/" + std::string(name); }

void writeFile(std::string_view name, std::string_view bytes)
{
    std::ofstream f(path(name), std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path(name).c_str());
        std::exit(1);
    }
}

std::string readFile(std::string_view name)
{
    std::ifstream f(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void run(std::vector<std::string> args)
{
    const char *qpdf = std::getenv("LW_QPDF");
    args.insert(args.begin(), qpdf && *qpdf ? qpdf : "qpdf");
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    int status = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0
        || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(1);
    }
}

// A non-embedded standard font, measured with MuPDF's own copy of it.
struct Font {
    const char *resource;
    const char *baseName;
    fz_font *font = nullptr;

    double advance(char c, double size) const
    {
        return fz_advance_glyph(ctx, font, fz_encode_character(ctx, font, (unsigned char)c), 0) * size;
    }
    double width(std::string_view s, double size) const
    {
        double w = 0;
        for (char c : s)
            w += advance(c, size);
        return w;
    }
};

Font helvetica{"F1", "Helvetica"};
Font helveticaBold{"F2", "Helvetica-Bold"};
Font times{"F3", "Times-Roman"};

struct DrawnLine {
    std::string text;
    const Font *font;
    double size, x, baseline;
};

// One page's content stream and the record of its text lines.
struct Page {
    double width = 612, height = 792;
    std::string content;
    std::vector<DrawnLine> lines;

    // Draws one line with its baseline `baseline` points below the top of the page.
    void text(const Font &f, double size, double x, double baseline, std::string_view s)
    {
        content += "BT /" + std::string(f.resource) + " " + num(size) + " Tf 1 0 0 1 " + num(x) + " "
            + num(height - baseline) + " Tm " + pdfString(s) + " Tj ET\n";
        lines.push_back({std::string(s), &f, size, x, baseline});
    }

    // Sets a paragraph ragged right into `measure` points; returns the baseline after the last line.
    double paragraph(const Font &f, double size, double leading, double x, double baseline, double measure,
                     std::string_view s)
    {
        std::string line;
        size_t i = 0;
        while (i < s.size()) {
            size_t j = s.find(' ', i);
            if (j == std::string_view::npos)
                j = s.size();
            std::string word(s.substr(i, j - i));
            std::string candidate = line.empty() ? word : line + " " + word;
            if (!line.empty() && f.width(candidate, size) > measure) {
                text(f, size, x, baseline, line);
                baseline += leading;
                line = word;
            } else {
                line = candidate;
            }
            i = j + 1;
        }
        if (!line.empty()) {
            text(f, size, x, baseline, line);
            baseline += leading;
        }
        return baseline;
    }

    std::string layoutJson() const
    {
        std::string j = "{\n  \"width\": " + num(width) + ", \"height\": " + num(height) + ",\n  \"lines\": [\n";
        for (size_t n = 0; n < lines.size(); ++n) {
            const DrawnLine &l = lines[n];
            j += "    {\"text\": " + jsonString(l.text) + ", \"font\": " + jsonString(l.font->baseName)
                + ", \"size\": " + num(l.size) + ", \"baseline\": " + num(l.baseline) + ", \"x\": [";
            double x = l.x;
            for (size_t c = 0; c < l.text.size(); ++c) {
                j += (c ? ", " : "") + num(x);
                x += l.font->advance(l.text[c], l.size);
            }
            j += ", " + num(x) + "]}" + (n + 1 < lines.size() ? ",\n" : "\n");
        }
        return j + "  ]\n}\n";
    }
};

pdf_obj *name(const char *n) { return pdf_new_name(ctx, n); }

pdf_obj *rectArray(pdf_document *doc, fz_rect r)
{
    pdf_obj *a = pdf_new_array(ctx, doc, 4);
    pdf_array_push_real(ctx, a, r.x0);
    pdf_array_push_real(ctx, a, r.y0);
    pdf_array_push_real(ctx, a, r.x1);
    pdf_array_push_real(ctx, a, r.y1);
    return a;
}

pdf_obj *numbers(pdf_document *doc, std::initializer_list<double> values)
{
    pdf_obj *a = pdf_new_array(ctx, doc, int(values.size()));
    for (double v : values)
        pdf_array_push_real(ctx, a, v);
    return a;
}

pdf_obj *fontResources(pdf_document *doc)
{
    pdf_obj *res = pdf_new_dict(ctx, doc, 2);
    pdf_obj *fonts = pdf_add_new_dict(ctx, doc, 3);
    pdf_dict_put_drop(ctx, res, PDF_NAME(Font), fonts);
    for (const Font *f : {&helvetica, &helveticaBold, &times}) {
        pdf_obj *d = pdf_new_dict(ctx, doc, 4);
        pdf_dict_put(ctx, d, PDF_NAME(Type), PDF_NAME(Font));
        pdf_dict_put(ctx, d, PDF_NAME(Subtype), PDF_NAME(Type1));
        pdf_dict_put_name(ctx, d, PDF_NAME(BaseFont), f->baseName);
        pdf_dict_put(ctx, d, PDF_NAME(Encoding), PDF_NAME(WinAnsiEncoding));
        pdf_dict_puts_drop(ctx, fonts, f->resource, pdf_add_object_drop(ctx, doc, d));
    }
    return res;
}

fz_buffer *buffer(std::string_view s) { return fz_new_buffer_from_copied_data(ctx, (const unsigned char *)s.data(), s.size()); }

// Appends a page; takes over `resources` and returns the new page object (the caller drops it).
pdf_obj *addPage(pdf_document *doc, const Page &p, pdf_obj *resources, int rotate = 0)
{
    fz_buffer *contents = buffer(p.content);
    pdf_obj *page = pdf_add_page(ctx, doc, fz_make_rect(0, 0, float(p.width), float(p.height)), rotate, resources, contents);
    fz_drop_buffer(ctx, contents);
    pdf_drop_obj(ctx, resources);
    pdf_insert_page(ctx, doc, -1, page);
    return page;
}

void appendPage(pdf_document *doc, const Page &p, pdf_obj *resources) { pdf_drop_obj(ctx, addPage(doc, p, resources)); }

void save(pdf_document *doc, std::string_view name)
{
    pdf_write_options opts = pdf_default_write_options;
    opts.do_compress = 1;
    opts.do_compress_images = 1;
    opts.do_garbage = 1;
    pdf_save_document(ctx, doc, path(name).c_str(), &opts);
}

const char *loremHarbour[] = {
    "Small harbours keep their own time. Twice a day the water rises along the quay, lifts the moored "
    "boats and lets them down again, and the people who work there plan their hours around it.",
    "This note describes a season of measurements taken at three such harbours on the northern coast. "
    "A float gauge was read every fifteen minutes from March to September, and the readings were compared "
    "with the published tables for the nearest port.",
    "The tables were good to within ten centimetres on calm days. On days with a strong onshore wind the "
    "water stood higher than predicted, sometimes by half a metre, and it fell more slowly on the ebb.",
    "Harbour masters know this well. Their logs record the wind as carefully as the tide, and their notes "
    "in the margins say more about the local water than any table can.",
    "We conclude that a simple correction for wind speed and direction would improve the tables for these "
    "harbours, and we describe such a correction in the second part of this note.",
};

// A heading and three paragraphs in one column.
Page harbourPage()
{
    Page p;
    p.text(helveticaBold, 16, 72, 96, "Notes on a Quiet Harbour");
    double y = 130;
    for (int i = 0; i < 3; ++i)
        y = p.paragraph(times, 11, 14, 72, y, 468, loremHarbour[i]) + 8;
    return p;
}

void oneColumn()
{
    pdf_document *doc = pdf_create_document(ctx);
    const Page p = harbourPage();
    appendPage(doc, p, fontResources(doc));
    save(doc, "one-column.pdf");
    writeFile("one-column.json", p.layoutJson());
    pdf_drop_document(ctx, doc);
}

void twoColumns()
{
    pdf_document *doc = pdf_create_document(ctx);
    Page p;
    p.text(helvetica, 8, 72, 42, "Coastal Notes 12 (2023) 41-44");
    p.text(helveticaBold, 18, 72, 90, "Tidal Patterns in Small Harbours and Their Logs");
    p.text(times, 11, 72, 112, "A season of readings at three quays");
    const double measure = 216, left = 72, right = 324;
    double y = 150;
    p.text(helveticaBold, 11, left, y, "1 Introduction");
    y += 18;
    y = p.paragraph(times, 10, 12, left, y, measure, loremHarbour[0]) + 6;
    y = p.paragraph(times, 10, 12, left, y, measure, loremHarbour[1]) + 6;
    p.paragraph(times, 10, 12, left, y, measure, loremHarbour[2]);
    y = 150;
    p.text(helveticaBold, 11, right, y, "2 Observations");
    y += 18;
    y = p.paragraph(times, 10, 12, right, y, measure, loremHarbour[3]) + 6;
    p.paragraph(times, 10, 12, right, y, measure, loremHarbour[4]);
    p.text(helvetica, 9, 306 - helvetica.width("41", 9) / 2, 752, "41");
    appendPage(doc, p, fontResources(doc));
    save(doc, "two-column.pdf");
    writeFile("two-column.json", p.layoutJson());
    pdf_drop_document(ctx, doc);
}

// A portrait page shown as landscape: /Rotate 90, a crop box inside the media box, text set
// rotated so that it reads upright once the page is turned, and a filled square at a known place.
void rotated()
{
    pdf_document *doc = pdf_create_document(ctx);
    Page p;
    // Upright on screen means running up the page in user space.
    p.content += "BT /F2 14 Tf 0 1 -1 0 100 100 Tm (Rotated landscape page) Tj ET\n";
    p.content += "BT /F3 11 Tf 0 1 -1 0 130 100 Tm (The page is stored upright and turned a quarter clockwise.) Tj ET\n";
    p.content += "0 0 1 rg 400 500 40 20 re f\n";
    pdf_obj *page = addPage(doc, p, fontResources(doc), 90);
    pdf_dict_put_drop(ctx, page, PDF_NAME(CropBox), rectArray(doc, fz_make_rect(36, 18, 576, 774)));
    pdf_drop_obj(ctx, page);
    save(doc, "rotated.pdf");
    pdf_drop_document(ctx, doc);
}

// A page that is only a grey picture of text, as a scanner makes it.
void scan()
{
    pdf_document *source = pdf_create_document(ctx);
    Page p;
    double y = 120;
    p.text(helveticaBold, 20, 72, y, "Harbour Log");
    y += 40;
    const char *sentences[] = {
        "The harbour master keeps a log of every tide.",
        "Wind from the west raised the water by a hand.",
        "Boats left at dawn and came back before noon.",
        "The gauge was read every fifteen minutes.",
    };
    for (const char *s : sentences) {
        p.text(helvetica, 16, 72, y, s);
        y += 28;
    }
    appendPage(source, p, fontResources(source));
    fz_page *page = fz_load_page(ctx, (fz_document *)source, 0);
    fz_pixmap *pix = fz_new_pixmap_from_page(ctx, page, fz_scale(150.0f / 72, 150.0f / 72), fz_device_gray(ctx), 0);
    fz_image *image = fz_new_image_from_pixmap(ctx, pix, nullptr);

    pdf_document *doc = pdf_create_document(ctx);
    pdf_obj *res = pdf_new_dict(ctx, doc, 1);
    pdf_obj *xobjects = pdf_dict_put_dict(ctx, res, PDF_NAME(XObject), 1);
    pdf_dict_puts_drop(ctx, xobjects, "Im0", pdf_add_image(ctx, doc, image));
    Page scanPage;
    scanPage.content = "q 612 0 0 792 0 0 cm /Im0 Do Q\n";
    appendPage(doc, scanPage, res);
    save(doc, "scan.pdf");

    fz_drop_image(ctx, image);
    fz_drop_pixmap(ctx, pix);
    fz_drop_page(ctx, page);
    pdf_drop_document(ctx, doc);
    pdf_drop_document(ctx, source);
}

// Seven pages labelled i, ii, iii, A-1, A-2, A-3, A, with a nested outline.
void labelsAndOutline()
{
    pdf_document *doc = pdf_create_document(ctx);
    pdf_obj *res = pdf_add_object_drop(ctx, doc, fontResources(doc));
    std::vector<pdf_obj *> pages;
    const char *titles[] = {"Title", "Preface", "Contents", "Chapter One", "Chapter Two", "Chapter Three", "Appendix"};
    for (const char *t : titles) {
        Page p;
        p.text(helveticaBold, 16, 72, 96, t);
        p.paragraph(times, 11, 14, 72, 130, 468, loremHarbour[pages.size() % 5]);
        pages.push_back(addPage(doc, p, pdf_keep_obj(ctx, res)));
    }
    pdf_drop_obj(ctx, res);
    pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));

    pdf_obj *labels = pdf_dict_put_dict(ctx, root, name("PageLabels"), 1);
    pdf_obj *nums = pdf_dict_put_array(ctx, labels, PDF_NAME(Nums), 6);
    pdf_array_push_int(ctx, nums, 0);
    pdf_obj *roman = pdf_array_push_dict(ctx, nums, 1);
    pdf_dict_put(ctx, roman, PDF_NAME(S), name("r"));
    pdf_array_push_int(ctx, nums, 3);
    pdf_obj *decimal = pdf_array_push_dict(ctx, nums, 2);
    pdf_dict_put(ctx, decimal, PDF_NAME(S), name("D"));
    pdf_dict_put_text_string(ctx, decimal, PDF_NAME(P), "A-");
    pdf_array_push_int(ctx, nums, 6);
    pdf_obj *letters = pdf_array_push_dict(ctx, nums, 1);
    pdf_dict_put(ctx, letters, PDF_NAME(S), name("A"));

    // A named destination for the appendix, resolved through the catalog's /Names /Dests tree.
    pdf_obj *namesDict = pdf_dict_put_dict(ctx, root, PDF_NAME(Names), 1);
    pdf_obj *dests = pdf_dict_put_dict(ctx, namesDict, PDF_NAME(Dests), 1);
    pdf_obj *destNames = pdf_dict_put_array(ctx, dests, PDF_NAME(Names), 2);
    pdf_array_push_text_string(ctx, destNames, "appendix");
    pdf_obj *appendixDest = pdf_array_push_array(ctx, destNames, 2);
    pdf_array_push(ctx, appendixDest, pages[6]);
    pdf_array_push(ctx, appendixDest, PDF_NAME(Fit));

    struct Item {
        const char *title;
        int page;  // -1: the named destination "appendix"
        int parent;
        bool closed;
    };
    const Item items[] = {
        {"Front Matter", 0, -1, true}, {"Preface", 1, 0, false}, {"Contents", 2, 0, false},
        {"Chapters", 3, -1, false},    {"Chapter One", 3, 3, false}, {"Chapter Two", 4, 3, false},
        {"Chapter Three", 5, 3, false}, {"Appendix", -1, -1, false},
    };
    const int count = int(std::size(items));
    pdf_obj *outlines = pdf_add_new_dict(ctx, doc, 4);
    pdf_dict_put(ctx, outlines, PDF_NAME(Type), PDF_NAME(Outlines));
    std::vector<pdf_obj *> objs;
    for (int i = 0; i < count; ++i)
        objs.push_back(pdf_add_new_dict(ctx, doc, 6));
    for (int i = 0; i < count; ++i) {
        const Item &it = items[i];
        pdf_obj *o = objs[i];
        pdf_dict_put_text_string(ctx, o, PDF_NAME(Title), it.title);
        pdf_obj *parent = it.parent < 0 ? outlines : objs[it.parent];
        pdf_dict_put(ctx, o, PDF_NAME(Parent), parent);
        if (it.page >= 0) {
            pdf_obj *dest = pdf_dict_put_array(ctx, o, PDF_NAME(Dest), 5);
            pdf_array_push(ctx, dest, pages[it.page]);
            pdf_array_push(ctx, dest, PDF_NAME(XYZ));
            pdf_array_push_int(ctx, dest, 72);
            pdf_array_push_int(ctx, dest, 720);
            pdf_array_push_int(ctx, dest, 0);
        } else {
            pdf_dict_put_text_string(ctx, o, PDF_NAME(Dest), "appendix");
        }
        int prev = -1, next = -1, first = -1, last = -1, kids = 0;
        for (int k = 0; k < count; ++k) {
            if (items[k].parent == it.parent && k < i)
                prev = k;
            if (items[k].parent == it.parent && k > i && next < 0)
                next = k;
            if (items[k].parent == i) {
                if (first < 0)
                    first = k;
                last = k;
                ++kids;
            }
        }
        if (prev >= 0)
            pdf_dict_put(ctx, o, PDF_NAME(Prev), objs[prev]);
        if (next >= 0)
            pdf_dict_put(ctx, o, PDF_NAME(Next), objs[next]);
        if (first >= 0) {
            pdf_dict_put(ctx, o, PDF_NAME(First), objs[first]);
            pdf_dict_put(ctx, o, PDF_NAME(Last), objs[last]);
            pdf_dict_put_int(ctx, o, PDF_NAME(Count), it.closed ? -kids : kids);
        }
    }
    pdf_dict_put(ctx, outlines, PDF_NAME(First), objs[0]);
    pdf_dict_put(ctx, outlines, PDF_NAME(Last), objs[7]);
    pdf_dict_put_int(ctx, outlines, PDF_NAME(Count), 6);
    pdf_dict_put_drop(ctx, root, PDF_NAME(Outlines), outlines);
    for (pdf_obj *o : objs)
        pdf_drop_obj(ctx, o);
    for (pdf_obj *pg : pages)
        pdf_drop_obj(ctx, pg);
    save(doc, "labels-outline.pdf");
    pdf_drop_document(ctx, doc);
}

pdf_obj *annotation(pdf_document *doc, pdf_obj *page, const char *subtype, fz_rect rect)
{
    pdf_obj *a = pdf_add_new_dict(ctx, doc, 12);
    pdf_dict_put(ctx, a, PDF_NAME(Type), PDF_NAME(Annot));
    pdf_dict_put_drop(ctx, a, PDF_NAME(Subtype), name(subtype));
    pdf_dict_put_drop(ctx, a, PDF_NAME(Rect), rectArray(doc, rect));
    pdf_dict_put(ctx, a, PDF_NAME(P), page);
    pdf_array_push(ctx, pdf_dict_get(ctx, page, PDF_NAME(Annots)), a);
    return a;
}

// A yellow, printed Text note with its contents, author, date and name.
pdf_obj *textNote(pdf_document *doc, pdf_obj *page, fz_rect rect, const char *contents, const char *author, const char *date,
                  const char *id)
{
    pdf_obj *note = annotation(doc, page, "Text", rect);
    pdf_dict_put_text_string(ctx, note, PDF_NAME(Contents), contents);
    pdf_dict_put_text_string(ctx, note, PDF_NAME(T), author);
    pdf_dict_put_text_string(ctx, note, PDF_NAME(M), date);
    pdf_dict_put_text_string(ctx, note, name("NM"), id);
    pdf_dict_put_drop(ctx, note, PDF_NAME(C), numbers(doc, {1, 0.8, 0}));
    pdf_dict_put_int(ctx, note, PDF_NAME(F), 4);
    pdf_dict_put_drop(ctx, note, PDF_NAME(Name), name("Comment"));
    return note;
}

// Signs the page in a signature field: /SigFlags 3 and a field whose value is a signature
// dictionary (its digest is zeros; nothing here checks it).
void sign(pdf_document *doc, pdf_obj *page)
{
    if (!pdf_dict_get(ctx, page, PDF_NAME(Annots)))
        pdf_dict_put_array(ctx, page, PDF_NAME(Annots), 1);
    pdf_obj *field = annotation(doc, page, "Widget", fz_make_rect(0, 0, 0, 0));
    pdf_dict_put(ctx, field, PDF_NAME(FT), PDF_NAME(Sig));
    pdf_dict_put_text_string(ctx, field, PDF_NAME(T), "Signature1");
    pdf_dict_put_int(ctx, field, PDF_NAME(F), 132);
    pdf_obj *value = pdf_dict_put_dict(ctx, field, PDF_NAME(V), 6);
    pdf_dict_put(ctx, value, PDF_NAME(Type), PDF_NAME(Sig));
    pdf_dict_put_name(ctx, value, PDF_NAME(Filter), "Adobe.PPKLite");
    pdf_dict_put_name(ctx, value, PDF_NAME(SubFilter), "adbe.pkcs7.detached");
    pdf_dict_put_drop(ctx, value, PDF_NAME(ByteRange), numbers(doc, {0, 0, 0, 0}));
    pdf_dict_put_drop(ctx, value, PDF_NAME(Contents), pdf_new_string(ctx, std::string(64, '\0').data(), 64));
    pdf_obj *form = pdf_dict_put_dict(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root)), PDF_NAME(AcroForm), 2);
    pdf_array_push(ctx, pdf_dict_put_array(ctx, form, PDF_NAME(Fields), 1), field);
    pdf_dict_put_int(ctx, form, PDF_NAME(SigFlags), 3);
    pdf_drop_obj(ctx, field);
}

void signedFile()
{
    pdf_document *doc = pdf_create_document(ctx);
    Page p;
    p.text(helvetica, 14, 72, 90, "Signed page");
    pdf_obj *page = addPage(doc, p, fontResources(doc));
    sign(doc, page);
    pdf_drop_obj(ctx, page);
    save(doc, "signed.pdf");
    pdf_drop_document(ctx, doc);
}

// labels-outline.pdf signed on its first page.
void signedOutline()
{
    pdf_document *doc = pdf_open_document(ctx, path("labels-outline.pdf").c_str());
    sign(doc, pdf_lookup_page_obj(ctx, doc, 0));
    save(doc, "labels-outline-signed.pdf");
    pdf_drop_document(ctx, doc);
}

// The harbour page with a note another reader left in its right margin.
void noteFromAnotherApp()
{
    pdf_document *doc = pdf_create_document(ctx);
    pdf_obj *page = addPage(doc, harbourPage(), fontResources(doc));
    pdf_dict_put_array(ctx, page, PDF_NAME(Annots), 1);
    pdf_drop_obj(ctx, textNote(doc, page, fz_make_rect(552, 640, 572, 660), "The wind figures need a second look.",
                               "Mara Quill", "D:20240305091500Z", "quill-note-1"));
    pdf_drop_obj(ctx, page);
    save(doc, "note.pdf");
    pdf_drop_document(ctx, doc);
}

pdf_obj *formXObject(pdf_document *doc, fz_rect bbox, pdf_obj *resources, std::string_view content)
{
    fz_buffer *b = buffer(content);
    pdf_obj *x = pdf_new_xobject(ctx, doc, bbox, fz_identity, resources, b);
    fz_drop_buffer(ctx, b);
    return x;
}

// One page whose /Annots array holds one of each kind the program reads, in a known order, and
// two form fields.
void annotations()
{
    pdf_document *doc = pdf_create_document(ctx);
    Page p;
    p.text(helveticaBold, 14, 72, 90, "Annotated page");
    p.text(times, 11, 72, 120, "This sentence is highlighted by a reviewer.");
    p.text(times, 11, 72, 140, "Name:");
    p.text(times, 11, 72, 170, "Subscribe:");
    pdf_obj *page = addPage(doc, p, fontResources(doc));
    pdf_dict_put_array(ctx, page, PDF_NAME(Annots), 12);

    pdf_obj *note = textNote(doc, page, fz_make_rect(500, 700, 520, 720), "Check the tide tables.", "Ada",
                             "D:20240102030405Z", "note-1");

    pdf_obj *popup = annotation(doc, page, "Popup", fz_make_rect(520, 600, 600, 700));
    pdf_dict_put(ctx, popup, PDF_NAME(Parent), note);
    pdf_dict_put_int(ctx, popup, PDF_NAME(F), 28);
    pdf_dict_put_bool(ctx, popup, PDF_NAME(Open), 0);
    pdf_dict_put(ctx, note, PDF_NAME(Popup), popup);

    // "This sentence" on the second line: baseline 120 below the top, so y up 672.
    const float x0 = 72, x1 = 72 + float(times.width("This sentence", 11)), top = 792 - 110, bottom = 792 - 123;
    pdf_obj *highlight = annotation(doc, page, "Highlight", fz_make_rect(x0, bottom, x1, top));
    pdf_dict_put_drop(ctx, highlight, PDF_NAME(QuadPoints), numbers(doc, {x0, top, x1, top, x0, bottom, x1, bottom}));
    pdf_dict_put_drop(ctx, highlight, PDF_NAME(C), numbers(doc, {1, 1, 0}));
    pdf_dict_put_text_string(ctx, highlight, PDF_NAME(T), "Reviewer");
    pdf_dict_put_text_string(ctx, highlight, PDF_NAME(Contents), "Is this right?");
    pdf_dict_put_text_string(ctx, highlight, PDF_NAME(M), "D:20240203101112+01'00'");
    pdf_dict_put_text_string(ctx, highlight, name("NM"), "highlight-1");
    pdf_dict_put_int(ctx, highlight, PDF_NAME(F), 4);

    pdf_obj *link = annotation(doc, page, "Link", fz_make_rect(72, 40, 200, 60));
    pdf_dict_put_drop(ctx, link, PDF_NAME(Border), numbers(doc, {0, 0, 0}));
    pdf_obj *action = pdf_dict_put_dict(ctx, link, PDF_NAME(A), 2);
    pdf_dict_put(ctx, action, PDF_NAME(S), PDF_NAME(URI));
    pdf_dict_put_string(ctx, action, PDF_NAME(URI), "https://example.org/tides", 25);

    pdf_obj *reply = annotation(doc, page, "Text", fz_make_rect(540, 700, 560, 720));
    pdf_dict_put(ctx, reply, PDF_NAME(IRT), highlight);
    pdf_dict_put_text_string(ctx, reply, PDF_NAME(Contents), "Yes, it was checked.");
    pdf_dict_put_text_string(ctx, reply, PDF_NAME(T), "Ada");
    pdf_dict_put_text_string(ctx, reply, name("NM"), "reply-1");

    pdf_obj *ink = annotation(doc, page, "Ink", fz_make_rect(300, 300, 400, 360));
    pdf_obj *inkList = pdf_dict_put_array(ctx, ink, PDF_NAME(InkList), 2);
    pdf_array_push_drop(ctx, inkList, numbers(doc, {300, 300, 350, 360, 400, 300}));
    pdf_array_push_drop(ctx, inkList, numbers(doc, {310, 320, 390, 320}));
    pdf_dict_put_drop(ctx, ink, PDF_NAME(C), numbers(doc, {0, 0, 1}));
    pdf_obj *bs = pdf_dict_put_dict(ctx, ink, PDF_NAME(BS), 2);
    pdf_dict_put_real(ctx, bs, PDF_NAME(W), 2.5);
    pdf_dict_put(ctx, bs, PDF_NAME(S), PDF_NAME(S));

    pdf_obj *line = annotation(doc, page, "Line", fz_make_rect(100, 200, 250, 260));
    pdf_dict_put_drop(ctx, line, PDF_NAME(L), numbers(doc, {100, 200, 250, 260}));
    pdf_dict_put_drop(ctx, line, PDF_NAME(C), numbers(doc, {1, 0, 0}));
    pdf_dict_put_drop(ctx, line, PDF_NAME(Border), numbers(doc, {0, 0, 1.5}));

    pdf_obj *square = annotation(doc, page, "Square", fz_make_rect(420, 200, 520, 260));
    pdf_dict_put_drop(ctx, square, PDF_NAME(C), numbers(doc, {0.2, 0.4, 0.6}));
    pdf_dict_put_drop(ctx, square, PDF_NAME(IC), numbers(doc, {1, 1, 1}));
    pdf_dict_put_drop(ctx, square, PDF_NAME(Border), numbers(doc, {0, 0, 3}));
    pdf_dict_put_int(ctx, square, PDF_NAME(F), 4 | 2);  // print, hidden

    // Two fields, each its own widget.
    pdf_obj *acroForm = pdf_dict_put_dict(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root)), PDF_NAME(AcroForm), 3);
    pdf_obj *fields = pdf_dict_put_array(ctx, acroForm, PDF_NAME(Fields), 2);
    pdf_obj *dr = pdf_dict_put_dict(ctx, acroForm, PDF_NAME(DR), 1);
    pdf_obj *drFonts = pdf_dict_put_dict(ctx, dr, PDF_NAME(Font), 1);
    pdf_obj *helv = pdf_add_new_dict(ctx, doc, 4);
    pdf_dict_put(ctx, helv, PDF_NAME(Type), PDF_NAME(Font));
    pdf_dict_put(ctx, helv, PDF_NAME(Subtype), PDF_NAME(Type1));
    pdf_dict_put_name(ctx, helv, PDF_NAME(BaseFont), "Helvetica");
    pdf_dict_puts(ctx, drFonts, "Helv", helv);
    pdf_dict_put_string(ctx, acroForm, PDF_NAME(DA), "/Helv 0 Tf 0 g", 14);

    pdf_obj *nameField = annotation(doc, page, "Widget", fz_make_rect(130, 792 - 146, 330, 792 - 128));
    pdf_dict_put(ctx, nameField, PDF_NAME(FT), PDF_NAME(Tx));
    pdf_dict_put_text_string(ctx, nameField, PDF_NAME(T), "name");
    pdf_dict_put_text_string(ctx, nameField, PDF_NAME(V), "Ada Lovelace");
    pdf_dict_put_string(ctx, nameField, PDF_NAME(DA), "/Helv 11 Tf 0 g", 15);
    pdf_dict_put_int(ctx, nameField, PDF_NAME(F), 4);
    pdf_obj *nameRes = pdf_new_dict(ctx, doc, 1);
    pdf_dict_put_dict(ctx, nameRes, PDF_NAME(Font), 1);
    pdf_dict_puts(ctx, pdf_dict_get(ctx, nameRes, PDF_NAME(Font)), "Helv", helv);
    pdf_obj *nameAp = formXObject(doc, fz_make_rect(0, 0, 200, 18), nameRes,
                                  "/Tx BMC q BT /Helv 11 Tf 0 g 2 5 Td (Ada Lovelace) Tj ET Q EMC\n");
    pdf_dict_put_dict(ctx, nameField, PDF_NAME(AP), 1);
    pdf_dict_put_drop(ctx, pdf_dict_get(ctx, nameField, PDF_NAME(AP)), PDF_NAME(N), nameAp);
    pdf_array_push(ctx, fields, nameField);

    pdf_obj *box = annotation(doc, page, "Widget", fz_make_rect(130, 792 - 176, 144, 792 - 162));
    pdf_dict_put(ctx, box, PDF_NAME(FT), PDF_NAME(Btn));
    pdf_dict_put_text_string(ctx, box, PDF_NAME(T), "subscribe");
    pdf_dict_put(ctx, box, PDF_NAME(V), PDF_NAME(Yes));
    pdf_dict_put(ctx, box, PDF_NAME(AS), PDF_NAME(Yes));
    pdf_dict_put_int(ctx, box, PDF_NAME(F), 4);
    pdf_obj *ap = pdf_dict_put_dict(ctx, box, PDF_NAME(AP), 1);
    pdf_obj *apN = pdf_dict_put_dict(ctx, ap, PDF_NAME(N), 2);
    pdf_dict_put_drop(ctx, apN, PDF_NAME(Yes), formXObject(doc, fz_make_rect(0, 0, 14, 14), nullptr, "0 g 3 3 8 8 re f 0 G 0 0 14 14 re S\n"));
    pdf_dict_put_drop(ctx, apN, PDF_NAME(Off), formXObject(doc, fz_make_rect(0, 0, 14, 14), nullptr, "0 G 0 0 14 14 re S\n"));
    pdf_array_push(ctx, fields, box);

    for (pdf_obj *o : {note, popup, highlight, link, reply, ink, line, square, nameField, box})
        pdf_drop_obj(ctx, o);
    pdf_drop_obj(ctx, nameRes);
    pdf_drop_obj(ctx, helv);
    pdf_drop_obj(ctx, page);
    save(doc, "annotations.pdf");
    pdf_drop_document(ctx, doc);
}

// A widget of field `fieldName` (a field of its own unless `parent` is given, then a kid of it).
pdf_obj *widget(pdf_document *doc, pdf_obj *page, pdf_obj *fields, pdf_obj *parent, const char *fieldName, fz_rect rect)
{
    pdf_obj *w = annotation(doc, page, "Widget", rect);
    pdf_dict_put_int(ctx, w, PDF_NAME(F), 4);
    if (parent) {
        pdf_dict_put(ctx, w, PDF_NAME(Parent), parent);
        pdf_array_push(ctx, pdf_dict_get(ctx, parent, PDF_NAME(Kids)), w);
    } else {
        if (fieldName)
            pdf_dict_put_text_string(ctx, w, PDF_NAME(T), fieldName);
        pdf_array_push(ctx, fields, w);
    }
    return w;
}

// A button's appearances: `on` (a filled square) and Off (an empty one), 14 points square.
void buttonLooks(pdf_document *doc, pdf_obj *w, const char *on, bool isOn)
{
    pdf_obj *n = pdf_dict_put_dict(ctx, pdf_dict_put_dict(ctx, w, PDF_NAME(AP), 1), PDF_NAME(N), 2);
    pdf_dict_puts_drop(ctx, n, on, formXObject(doc, fz_make_rect(0, 0, 14, 14), nullptr, "0 g 3 3 8 8 re f 0 G 0 0 14 14 re S\n"));
    pdf_dict_put_drop(ctx, n, PDF_NAME(Off), formXObject(doc, fz_make_rect(0, 0, 14, 14), nullptr, "0 G 0 0 14 14 re S\n"));
    pdf_dict_put_drop(ctx, w, PDF_NAME(AS), name(isOn ? on : "Off"));
}

pdf_obj *options(pdf_document *doc, std::initializer_list<const char *> texts)
{
    pdf_obj *a = pdf_new_array(ctx, doc, int(texts.size()));
    for (const char *t : texts)
        pdf_array_push_text_string(ctx, a, t);
    return a;
}

// A radio group "size" of the buttons "S" (on) and "L", 14 points square at x and y; the field and
// its buttons are added to `made`.
void sizeRadios(pdf_document *doc, pdf_obj *page, pdf_obj *fields, std::pair<float, float> x, float y, std::vector<pdf_obj *> &made)
{
    pdf_obj *size = pdf_add_new_dict(ctx, doc, 5);
    pdf_dict_put(ctx, size, PDF_NAME(FT), PDF_NAME(Btn));
    pdf_dict_put_int(ctx, size, PDF_NAME(Ff), 49152); // radio, no toggle to off
    pdf_dict_put_text_string(ctx, size, PDF_NAME(T), "size");
    pdf_dict_put_drop(ctx, size, PDF_NAME(V), name("S"));
    pdf_dict_put_array(ctx, size, PDF_NAME(Kids), 2);
    pdf_array_push(ctx, fields, size);
    for (auto [left, state] : {std::pair{x.first, "S"}, {x.second, "L"}}) {
        pdf_obj *radio = widget(doc, page, fields, size, nullptr, fz_make_rect(left, y, left + 14, y + 14));
        buttonLooks(doc, radio, state, std::string_view(state) == "S");
        made.push_back(radio);
    }
    made.push_back(size);
}

// The document's AcroForm, in Helvetica 10 with appearances made by the reader; its /Fields.
pdf_obj *newForm(pdf_document *doc)
{
    pdf_obj *acroForm = pdf_dict_put_dict(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root)), PDF_NAME(AcroForm), 4);
    pdf_obj *fields = pdf_dict_put_array(ctx, acroForm, PDF_NAME(Fields), 8);
    pdf_obj *helv = pdf_add_new_dict(ctx, doc, 4);
    pdf_dict_put(ctx, helv, PDF_NAME(Type), PDF_NAME(Font));
    pdf_dict_put(ctx, helv, PDF_NAME(Subtype), PDF_NAME(Type1));
    pdf_dict_put_name(ctx, helv, PDF_NAME(BaseFont), "Helvetica");
    pdf_dict_puts(ctx, pdf_dict_put_dict(ctx, pdf_dict_put_dict(ctx, acroForm, PDF_NAME(DR), 1), PDF_NAME(Font), 1), "Helv", helv);
    pdf_dict_put_string(ctx, acroForm, PDF_NAME(DA), "/Helv 10 Tf 0 g", 15);
    pdf_dict_put_drop(ctx, acroForm, name("NeedAppearances"), PDF_TRUE);
    pdf_drop_obj(ctx, helv);
    return fields;
}

// An AcroForm of every field kind the page view fills in, over two pages of 300 × 300 points.
void forms()
{
    pdf_document *doc = pdf_create_document(ctx);
    Page first, second;
    first.width = first.height = second.width = second.height = 300;
    for (auto [y, label] : {std::pair{30.0, "Name"}, {70.0, "Agree"}, {110.0, "Size S / L"}, {160.0, "Colour"}, {190.0, "Colour again"}})
        first.text(helvetica, 9, 210, y, label);
    second.text(helvetica, 9, 210, 30, "Name again");
    pdf_obj *page1 = addPage(doc, first, fontResources(doc));
    pdf_obj *page2 = addPage(doc, second, fontResources(doc));
    pdf_dict_put_array(ctx, page1, PDF_NAME(Annots), 8);
    pdf_dict_put_array(ctx, page2, PDF_NAME(Annots), 1);

    pdf_obj *fields = newForm(doc);

    // Two fields of one name, not one field: a value typed into one must be copied to the other.
    std::vector<pdf_obj *> made;
    for (pdf_obj *page : {page1, page2}) {
        pdf_obj *text = widget(doc, page, fields, nullptr, "name", fz_make_rect(20, 260, 200, 280));
        pdf_dict_put(ctx, text, PDF_NAME(FT), PDF_NAME(Tx));
        pdf_dict_put_text_string(ctx, text, PDF_NAME(V), "Ada");
        made.push_back(text);
    }

    pdf_obj *agree = widget(doc, page1, fields, nullptr, "agree", fz_make_rect(20, 220, 34, 234));
    pdf_dict_put(ctx, agree, PDF_NAME(FT), PDF_NAME(Btn));
    pdf_dict_put(ctx, agree, PDF_NAME(V), PDF_NAME(Off));
    buttonLooks(doc, agree, "Yes", false);
    made.push_back(agree);

    sizeRadios(doc, page1, fields, {20, 60}, 180, made);

    pdf_obj *push = widget(doc, page1, fields, nullptr, "reset", fz_make_rect(120, 180, 180, 196));
    pdf_dict_put(ctx, push, PDF_NAME(FT), PDF_NAME(Btn));
    pdf_dict_put_int(ctx, push, PDF_NAME(Ff), 65536);
    made.push_back(push);

    pdf_obj *list = widget(doc, page1, fields, nullptr, "colour", fz_make_rect(20, 80, 120, 140));
    pdf_dict_put(ctx, list, PDF_NAME(FT), PDF_NAME(Ch));
    pdf_dict_put_drop(ctx, list, PDF_NAME(Opt), options(doc, {"Red", "Green", "Blue"}));
    pdf_dict_put_text_string(ctx, list, PDF_NAME(V), "Red");
    made.push_back(list);

    // A combo box of the list's name: a choice made in one is copied to the other.
    pdf_obj *combo = widget(doc, page1, fields, nullptr, "colour", fz_make_rect(150, 100, 280, 120));
    pdf_dict_put(ctx, combo, PDF_NAME(FT), PDF_NAME(Ch));
    pdf_dict_put_int(ctx, combo, PDF_NAME(Ff), 131072); // a combo box
    pdf_dict_put_drop(ctx, combo, PDF_NAME(Opt), options(doc, {"Red", "Green", "Blue"}));
    pdf_dict_put_text_string(ctx, combo, PDF_NAME(V), "Red");
    made.push_back(combo);

    for (pdf_obj *o : made)
        pdf_drop_obj(ctx, o);
    pdf_drop_obj(ctx, page1);
    pdf_drop_obj(ctx, page2);
    save(doc, "forms.pdf");
    pdf_drop_document(ctx, doc);
}

// One Letter page of fields in this order: a radio pair whose first button is on, an unchecked
// box, a pop-up, a list box, a read-only, a comb and an editable text field, a push button and a
// box without a name.
void formCheck()
{
    pdf_document *doc = pdf_create_document(ctx);
    Page p;
    p.text(helveticaBold, 14, 72, 60, "Form check");
    pdf_obj *page = addPage(doc, p, fontResources(doc));
    pdf_dict_put_array(ctx, page, PDF_NAME(Annots), 10);
    pdf_obj *fields = newForm(doc);
    std::vector<pdf_obj *> made;

    sizeRadios(doc, page, fields, {72, 120}, 700, made);

    const auto box = [&](const char *fieldName, float y) {
        pdf_obj *box = widget(doc, page, fields, nullptr, fieldName, fz_make_rect(72, y, 86, y + 14));
        pdf_dict_put(ctx, box, PDF_NAME(FT), PDF_NAME(Btn));
        pdf_dict_put(ctx, box, PDF_NAME(V), PDF_NAME(Off));
        buttonLooks(doc, box, "Yes", false);
        made.push_back(box);
    };
    box("agree", 660);

    pdf_obj *colour = widget(doc, page, fields, nullptr, "colour", fz_make_rect(72, 610, 272, 630));
    pdf_dict_put(ctx, colour, PDF_NAME(FT), PDF_NAME(Ch));
    pdf_dict_put_int(ctx, colour, PDF_NAME(Ff), 131072);
    pdf_dict_put_drop(ctx, colour, PDF_NAME(Opt), options(doc, {"Red", "Green", "Blue"}));
    pdf_dict_put_text_string(ctx, colour, PDF_NAME(V), "Red");
    made.push_back(colour);

    pdf_obj *fruit = widget(doc, page, fields, nullptr, "fruit", fz_make_rect(72, 520, 272, 590));
    pdf_dict_put(ctx, fruit, PDF_NAME(FT), PDF_NAME(Ch));
    pdf_dict_put_drop(ctx, fruit, PDF_NAME(Opt), options(doc, {"Apple", "Pear", "Plum", "Quince"}));
    pdf_dict_put_text_string(ctx, fruit, PDF_NAME(V), "Apple");
    made.push_back(fruit);

    const struct {
        const char *name;
        float y;
        int flags;
        const char *value;
    } texts[] = {{"id", 480, 1, ""}, {"code", 440, 1 << 24, ""}, {"name", 400, 0, "Ada"}};
    for (const auto &t : texts) {
        pdf_obj *text = widget(doc, page, fields, nullptr, t.name, fz_make_rect(72, t.y, 272, t.y + 20));
        pdf_dict_put(ctx, text, PDF_NAME(FT), PDF_NAME(Tx));
        pdf_dict_put_int(ctx, text, PDF_NAME(Ff), t.flags);
        if (*t.value)
            pdf_dict_put_text_string(ctx, text, PDF_NAME(V), t.value);
        if (t.flags & (1 << 24))
            pdf_dict_put_int(ctx, text, PDF_NAME(MaxLen), 6);
        made.push_back(text);
    }

    pdf_obj *push = widget(doc, page, fields, nullptr, "reset", fz_make_rect(72, 350, 172, 370));
    pdf_dict_put(ctx, push, PDF_NAME(FT), PDF_NAME(Btn));
    pdf_dict_put_int(ctx, push, PDF_NAME(Ff), 65536);
    made.push_back(push);
    box(nullptr, 310);

    for (pdf_obj *o : made)
        pdf_drop_obj(ctx, o);
    pdf_drop_obj(ctx, page);
    save(doc, "form-check.pdf");
    pdf_drop_document(ctx, doc);
}

// A stream object holding `data` as given, under `filters`.
pdf_obj *rawStream(pdf_document *doc, std::string_view data, std::vector<const char *> filters)
{
    pdf_obj *dict = pdf_new_dict(ctx, doc, 2);
    if (filters.size() == 1)
        pdf_dict_put_drop(ctx, dict, PDF_NAME(Filter), name(filters[0]));
    if (filters.size() > 1) {
        pdf_obj *array = pdf_dict_put_array(ctx, dict, PDF_NAME(Filter), int(filters.size()));
        for (const char *f : filters)
            pdf_array_push_drop(ctx, array, name(f));
    }
    fz_buffer *b = buffer(data);
    pdf_obj *stream = pdf_add_stream(ctx, doc, b, dict, !filters.empty());
    fz_drop_buffer(ctx, b);
    pdf_drop_obj(ctx, dict);
    return stream;
}

std::string deflated(std::string_view data)
{
    size_t length = 0;
    unsigned char *out = fz_new_deflated_data(ctx, &length, (const unsigned char *)data.data(), data.size(), FZ_DEFLATE_BEST);
    std::string s((const char *)out, length);
    fz_free(ctx, out);
    return s;
}

pdf_obj *comment(pdf_document *doc, pdf_obj *page, const char *subtype, float x, float y, const char *contents)
{
    pdf_obj *a = annotation(doc, page, subtype, fz_make_rect(x, y, x + 20, y + 20));
    pdf_dict_put_text_string(ctx, a, PDF_NAME(Contents), contents);
    return a;
}

pdf_obj *titledPage(pdf_document *doc, const char *title)
{
    Page p;
    p.text(helveticaBold, 14, 72, 90, title);
    pdf_obj *page = addPage(doc, p, fontResources(doc));
    pdf_dict_put_array(ctx, page, PDF_NAME(Annots), 8);
    return page;
}

// Reply links and rich texts in the forms a reader of the file meets them, one case per page.
void replies()
{
    pdf_document *doc = pdf_create_document(ctx);
    std::vector<pdf_obj *> objs;
    auto keep = [&](pdf_obj *o) { objs.push_back(o); return o; };

    // Page 1: /RC as a string, as streams in UTF-16 with FE FF, UTF-8, ISO Latin-1, behind DCT, and a
    // bomb that inflates twice to 256 MiB; a reply with a rich text of its own.
    pdf_obj *page = keep(titledPage(doc, "Rich texts"));
    pdf_obj *asString = keep(comment(doc, page, "Text", 72, 600, "as a string"));
    pdf_dict_put_text_string(ctx, asString, PDF_NAME(RC), "<p>as a string</p>");
    const std::string utf16 = std::string("\xFE\xFF\0<\0p\0>\0G\0r\0\xFC\0\xDF\0e\0 \x20\xAC\0<\0/\0p\0>", 30);
    const struct {
        const char *contents;
        std::string data;
        std::vector<const char *> filters;
    } streams[] = {
        {"utf-16", utf16, {}},
        {"utf-8", deflated("<p>na\xC3\xAFve</p>"), {"FlateDecode"}},
        {"latin-1", "<p>Gr\xFC\xDF" "e</p>", {}},
        {"jpeg", "\xFF\xD8\xFF\xE0 not a picture of text", {"DCTDecode"}},
        {"bomb", deflated(deflated(std::string(256 << 20, '<'))), {"FlateDecode", "FlateDecode"}},
    };
    float x = 110;
    for (const auto &s : streams) {
        pdf_obj *a = keep(comment(doc, page, "Text", x, 600, s.contents));
        pdf_dict_put_drop(ctx, a, PDF_NAME(RC), rawStream(doc, s.data, s.filters));
        x += 40;
    }
    pdf_obj *richReply = keep(comment(doc, page, "Text", 72, 560, "a reply"));
    pdf_dict_put(ctx, richReply, PDF_NAME(IRT), asString);
    pdf_dict_put_text_string(ctx, richReply, PDF_NAME(RC), "<p>a reply</p>");

    // Page 2: an /Annots entry that is no dictionary, beside a reply and its parent.
    page = keep(titledPage(doc, "An entry that is no annotation"));
    pdf_obj *parent = keep(comment(doc, page, "Square", 72, 600, "parent"));
    pdf_obj *reply = keep(comment(doc, page, "Text", 110, 600, "reply"));
    pdf_dict_put(ctx, reply, PDF_NAME(IRT), parent);
    pdf_dict_put_text_string(ctx, reply, PDF_NAME(RC), "<p>unread</p>");
    pdf_array_push_int(ctx, pdf_dict_get(ctx, page, PDF_NAME(Annots)), 42);

    // Page 3: a reply whose parent is on page 1.
    page = keep(titledPage(doc, "A reply to another page"));
    keep(comment(doc, page, "Text", 72, 600, "here"));
    reply = keep(comment(doc, page, "Text", 110, 600, "to page 1"));
    pdf_dict_put(ctx, reply, PDF_NAME(IRT), asString);

    // Page 4: two annotations naming each other.
    page = keep(titledPage(doc, "Two replies to each other"));
    pdf_obj *first = keep(comment(doc, page, "Text", 72, 600, "first"));
    pdf_obj *second = keep(comment(doc, page, "Text", 110, 600, "second"));
    pdf_dict_put(ctx, first, PDF_NAME(IRT), second);
    pdf_dict_put(ctx, second, PDF_NAME(IRT), first);

    // Page 5: nothing.
    pdf_drop_obj(ctx, addPage(doc, Page{}, fontResources(doc)));

    // Page 6: a square with two replies, the first answered in turn; the replies have popups.
    page = keep(titledPage(doc, "A thread"));
    pdf_obj *root = keep(comment(doc, page, "Square", 72, 600, "root"));
    auto withPopup = [&](pdf_obj *a) {
        fz_rect r = pdf_dict_get_rect(ctx, a, PDF_NAME(Rect));
        pdf_obj *popup = keep(annotation(doc, page, "Popup", fz_make_rect(r.x1, r.y0 - 60, r.x1 + 100, r.y0)));
        pdf_dict_put(ctx, popup, PDF_NAME(Parent), a);
        pdf_dict_put(ctx, a, PDF_NAME(Popup), popup);
    };
    pdf_obj *reply1 = keep(comment(doc, page, "Text", 110, 600, "reply 1"));
    pdf_dict_put(ctx, reply1, PDF_NAME(IRT), root);
    withPopup(reply1);
    pdf_obj *reply1a = keep(comment(doc, page, "Text", 150, 600, "reply 1a"));
    pdf_dict_put(ctx, reply1a, PDF_NAME(IRT), reply1);
    withPopup(reply1a);
    pdf_obj *reply2 = keep(comment(doc, page, "Text", 190, 600, "reply 2"));
    pdf_dict_put(ctx, reply2, PDF_NAME(IRT), root);

    for (pdf_obj *o : objs)
        pdf_drop_obj(ctx, o);
    save(doc, "replies.pdf");
    pdf_drop_document(ctx, doc);
}

// The quadrilateral over `s` set in `f` at `size` from `x` on the baseline `baseline` points below
// the top of a Letter page: from 10 points above the baseline to 3 below, as viewers mark text.
std::vector<double> quadOver(const Font &f, double size, double x, double baseline, std::string_view s)
{
    const double x1 = x + f.width(s, size), top = 792 - (baseline - 10), bottom = 792 - (baseline + 3);
    return {x, top, x1, top, x, bottom, x1, bottom};
}

pdf_obj *markupOver(pdf_document *doc, pdf_obj *page, const char *subtype, const std::vector<double> &quads)
{
    double minX = quads[0], maxX = quads[0], minY = quads[1], maxY = quads[1];
    pdf_obj *points = pdf_new_array(ctx, doc, int(quads.size()));
    for (size_t i = 0; i < quads.size(); ++i) {
        pdf_array_push_real(ctx, points, quads[i]);
        if (i % 2 == 0) {
            minX = std::min(minX, quads[i]);
            maxX = std::max(maxX, quads[i]);
        } else {
            minY = std::min(minY, quads[i]);
            maxY = std::max(maxY, quads[i]);
        }
    }
    pdf_obj *a = annotation(doc, page, subtype, fz_make_rect(float(minX), float(minY), float(maxX), float(maxY)));
    pdf_dict_put_drop(ctx, a, PDF_NAME(QuadPoints), points);
    return a;
}

// Comments as other programs leave them: markup kinds this program does not make, a highlight
// over two lines, quadrilaterals in excess or missing, a reply that is a highlight, and a thread
// 65 replies deep.
void comments()
{
    pdf_document *doc = pdf_create_document(ctx);
    std::vector<pdf_obj *> objs;
    auto keep = [&](pdf_obj *o) { objs.push_back(o); return o; };

    Page p;
    p.text(helveticaBold, 14, 72, 90, "Markup from other programs");
    const std::string first = "This line has  two spaces between words and", second = "continues on the next line.";
    p.text(times, 11, 72, 120, first);
    p.text(times, 11, 72, 134, second);
    p.text(times, 11, 72, 160, "Squiggly words here.");
    p.text(times, 11, 72, 190, "Six points mark this.");
    p.text(times, 11, 72, 220, "Bounds only here.");
    pdf_obj *page = keep(addPage(doc, p, fontResources(doc)));
    pdf_dict_put_array(ctx, page, PDF_NAME(Annots), 12);

    std::vector<double> twoLines = quadOver(times, 11, 72, 120, first);
    const std::vector<double> next = quadOver(times, 11, 72, 134, second);
    twoLines.insert(twoLines.end(), next.begin(), next.end());
    pdf_obj *highlight = keep(markupOver(doc, page, "Highlight", twoLines));
    pdf_dict_put_text_string(ctx, highlight, PDF_NAME(Contents), "  Two lines\n");
    pdf_dict_put_text_string(ctx, highlight, PDF_NAME(T), "Other App");
    pdf_dict_put_drop(ctx, highlight, PDF_NAME(C), numbers(doc, {1, 0.85, 0.2}));

    pdf_obj *squiggly = keep(markupOver(doc, page, "Squiggly", quadOver(times, 11, 72, 160, "Squiggly words")));
    pdf_dict_put_text_string(ctx, squiggly, PDF_NAME(T), "Caf\xC3\xA9 Reader");
    pdf_dict_put_drop(ctx, squiggly, PDF_NAME(C), numbers(doc, {0.2, 0.8, 0.3}));

    std::vector<double> six = quadOver(times, 11, 72, 190, "Six points");
    six.insert(six.end(), {72, 792 - 210, 200, 792 - 210}); // a stray half quadrilateral over "Bounds only"
    keep(markupOver(doc, page, "Highlight", six));

    pdf_obj *bounds = keep(annotation(doc, page, "Underline", fz_make_rect(70, 792 - 223, 72 + float(times.width("Bounds only", 11)), 792 - 210)));
    pdf_dict_put_drop(ctx, bounds, PDF_NAME(C), numbers(doc, {0.1, 0.45, 0.9}));

    pdf_obj *freeText = keep(annotation(doc, page, "FreeText", fz_make_rect(300, 500, 400, 530)));
    pdf_dict_put_text_string(ctx, freeText, PDF_NAME(DA), "/Helv 10 Tf 0 g");

    pdf_obj *caret = keep(comment(doc, page, "Caret", 300, 450, "Insert a comma"));
    pdf_dict_put_text_string(ctx, caret, PDF_NAME(T), "Other App");

    pdf_obj *markedReply = keep(markupOver(doc, page, "Highlight", quadOver(times, 11, 72, 160, "Squiggly")));
    pdf_dict_put(ctx, markedReply, PDF_NAME(IRT), caret);
    pdf_dict_put_text_string(ctx, markedReply, PDF_NAME(Contents), "A highlight answering");

    pdf_obj *line = keep(annotation(doc, page, "Line", fz_make_rect(300, 300, 400, 350)));
    pdf_dict_put_drop(ctx, line, PDF_NAME(L), numbers(doc, {300, 300, 400, 350}));
    pdf_obj *ends = pdf_dict_put_array(ctx, line, PDF_NAME(LE), 2);
    pdf_array_push_drop(ctx, ends, name("None"));
    pdf_array_push_drop(ctx, ends, name("OpenArrow"));
    pdf_dict_put_text_string(ctx, line, PDF_NAME(Contents), "An arrow");

    page = keep(titledPage(doc, "A deep thread"));
    pdf_obj *previous = keep(comment(doc, page, "Text", 72, 600, "deep root"));
    for (int depth = 1; depth <= 65; ++depth) {
        pdf_obj *reply = keep(comment(doc, page, "Text", 100, 600, ("depth " + std::to_string(depth)).c_str()));
        pdf_dict_put(ctx, reply, PDF_NAME(IRT), previous);
        previous = reply;
    }

    for (pdf_obj *o : objs)
        pdf_drop_obj(ctx, o);
    save(doc, "comments.pdf");
    pdf_drop_document(ctx, doc);
}

// A root comment answered by a chain of 3000 replies, each to the one before.
void replyChain()
{
    pdf_document *doc = pdf_create_document(ctx);
    pdf_obj *page = titledPage(doc, "A long chain");
    pdf_obj *previous = comment(doc, page, "Text", 72, 600, "root");
    for (int i = 1; i <= 3000; ++i) {
        pdf_obj *reply = annotation(doc, page, "Text", fz_make_rect(100, 600, 120, 620));
        pdf_dict_put(ctx, reply, PDF_NAME(IRT), previous);
        pdf_drop_obj(ctx, previous);
        previous = reply;
    }
    pdf_drop_obj(ctx, previous);
    pdf_drop_obj(ctx, page);
    save(doc, "reply-chain-plain.pdf");
    pdf_drop_document(ctx, doc);
    run({"--object-streams=generate", "--deterministic-id", path("reply-chain-plain.pdf"), path("reply-chain.pdf")});
    std::remove(path("reply-chain-plain.pdf").c_str());
}

// `annotations.pdf` with its /Annots array in reverse order: as many annotations, other numbers at
// each place.
void annotationsReversed()
{
    pdf_document *doc = pdf_open_document(ctx, path("annotations.pdf").c_str());
    pdf_obj *annots = pdf_dict_get(ctx, pdf_lookup_page_obj(ctx, doc, 0), PDF_NAME(Annots));
    pdf_obj *reversed = pdf_new_array(ctx, doc, pdf_array_len(ctx, annots));
    for (int i = pdf_array_len(ctx, annots) - 1; i >= 0; --i)
        pdf_array_push(ctx, reversed, pdf_array_get(ctx, annots, i));
    pdf_dict_put_drop(ctx, pdf_lookup_page_obj(ctx, doc, 0), PDF_NAME(Annots), reversed);
    save(doc, "annotations-reversed.pdf");
    pdf_drop_document(ctx, doc);
}

// A page that draws through a form XObject which itself draws another one.
void formXObjects()
{
    pdf_document *doc = pdf_create_document(ctx);
    pdf_obj *res = fontResources(doc);
    pdf_obj *innerRes = pdf_new_dict(ctx, doc, 1);
    pdf_dict_put(ctx, innerRes, PDF_NAME(Font), pdf_dict_get(ctx, res, PDF_NAME(Font)));
    pdf_obj *inner = formXObject(doc, fz_make_rect(0, 0, 100, 20), innerRes,
                                 "BT /F3 9 Tf 0 5 Td [(In) -250 (ner)] TJ ET\n");
    pdf_obj *outerRes = pdf_new_dict(ctx, doc, 1);
    pdf_obj *outerX = pdf_dict_put_dict(ctx, outerRes, PDF_NAME(XObject), 1);
    pdf_dict_puts(ctx, outerX, "Fm2", inner);
    pdf_obj *outer = formXObject(doc, fz_make_rect(0, 0, 100, 100), outerRes,
                                 "0 0 1 rg 0 0 50 50 re f\nq 1 0 0 1 10 60 cm /Fm2 Do Q\n");
    pdf_obj *pageX = pdf_dict_put_dict(ctx, res, PDF_NAME(XObject), 1);
    pdf_dict_puts(ctx, pageX, "Fm1", outer);
    Page p;
    p.content = "q 1 0 0 1 72 600 cm /Fm1 Do Q\n"
                "BT /F1 12 Tf 72 700 Td (Outer) Tj ET\n"
                "0.5 g 72 72 100 50 re f\n";
    appendPage(doc, p, res);
    pdf_drop_obj(ctx, inner);
    pdf_drop_obj(ctx, innerRes);
    pdf_drop_obj(ctx, outer);
    pdf_drop_obj(ctx, outerRes);
    save(doc, "form-xobject.pdf");
    pdf_drop_document(ctx, doc);
}

// A page of text as a scanner gives it back: a grey 150 dpi picture of `p` over the whole page.
void appendScannedPage(pdf_document *doc, const Page &p)
{
    pdf_document *source = pdf_create_document(ctx);
    appendPage(source, p, fontResources(source));
    fz_page *page = fz_load_page(ctx, (fz_document *)source, 0);
    fz_pixmap *pix = fz_new_pixmap_from_page(ctx, page, fz_scale(150.0f / 72, 150.0f / 72), fz_device_gray(ctx), 0);
    fz_image *image = fz_new_image_from_pixmap(ctx, pix, nullptr);
    pdf_obj *res = pdf_new_dict(ctx, doc, 1);
    pdf_obj *xobjects = pdf_dict_put_dict(ctx, res, PDF_NAME(XObject), 1);
    pdf_dict_puts_drop(ctx, xobjects, "Im0", pdf_add_image(ctx, doc, image));
    Page scanned;
    scanned.width = p.width;
    scanned.height = p.height;
    scanned.content = "q " + num(p.width) + " 0 0 " + num(p.height) + " 0 0 cm /Im0 Do Q\n";
    appendPage(doc, scanned, res);
    fz_drop_image(ctx, image);
    fz_drop_pixmap(ctx, pix);
    fz_drop_page(ctx, page);
    pdf_drop_document(ctx, source);
}

// Three scanned pages: Letter text, a blank sheet, and A4 text with a note on it. Where the text
// was drawn goes into scan-pages.json, one layout per page.
void scanPages()
{
    pdf_document *doc = pdf_create_document(ctx);
    Page first;
    double y = 110;
    first.text(helveticaBold, 20, 72, y, "Quayside Survey");
    y += 44;
    for (const char *s : {"Seven lanterns were lit along the northern pier.",
                          "The ferry waited while cargo was weighed.",
                          "Gulls followed the trawlers into the bay."}) {
        first.text(helvetica, 16, 72, y, s);
        y += 30;
    }
    Page blank;
    Page third;
    third.width = 595;
    third.height = 842;
    y = 300;
    third.text(helveticaBold, 18, 90, y, "Second Report");
    y += 40;
    for (const char *s : {"Fishermen mended their nets beside the crane.",
                          "Twelve barrels of salt arrived on Tuesday."}) {
        third.text(helvetica, 14, 90, y, s);
        y += 26;
    }
    appendScannedPage(doc, first);
    appendScannedPage(doc, blank);
    appendScannedPage(doc, third);

    pdf_obj *page = pdf_lookup_page_obj(ctx, doc, 2);
    pdf_dict_put_array(ctx, page, PDF_NAME(Annots), 1);
    pdf_obj *note = annotation(doc, page, "Text", fz_make_rect(520, 780, 540, 800));
    pdf_dict_put_text_string(ctx, note, PDF_NAME(Contents), "Count the barrels again.");
    pdf_drop_obj(ctx, note);
    save(doc, "scan-pages.pdf");
    writeFile("scan-pages.json",
              "{\"pages\": [\n" + first.layoutJson() + ",\n" + blank.layoutJson() + ",\n" + third.layoutJson() + "]}\n");
    pdf_drop_document(ctx, doc);
}

void brokenFiles()
{
    writeFile("not-a-pdf.pdf", "This is a plain text file with a .pdf name.\nIt has no PDF header and no objects.\n");
    writeFile("empty.pdf", "");

    std::string whole = readFile("one-column.pdf");
    writeFile("truncated.pdf", whole.substr(0, whole.size() / 3));

    // The cross-reference offset points at nothing, so a reader has to rebuild the table.
    std::string damaged = whole;
    size_t at = damaged.rfind("startxref");
    damaged = damaged.substr(0, at) + "startxref\n99999\n%%EOF\n";
    writeFile("damaged.pdf", damaged);
}

// A classic file of the given objects, numbered from 1, the catalog first.
std::string classicFile(const std::vector<std::string> &objects)
{
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[21];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// A sound one-page file whose page tree claims the most pages a 32-bit count can hold.
void falseCount()
{
    const std::string content = "BT /F1 24 Tf 72 700 Td (The only page) Tj ET";
    writeFile("false-count.pdf",
              classicFile({"<< /Type /Catalog /Pages 2 0 R >>",
                           "<< /Type /Pages /Kids [3 0 R] /Count 2147483647 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
                           " /Resources << /Font << /F1 5 0 R >> >> >>",
                           "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content
                               + "\nendstream",
                           "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}));
}

void qpdfFiles()
{
    run({"--encrypt", "secret", "owner-secret", "256", "--", path("one-column.pdf"), path("encrypted.pdf")});
    run({"--object-streams=generate", "--deterministic-id", path("labels-outline.pdf"), path("object-streams.pdf")});
    // 20,050 outline entries take 1.5 MB as plain objects, a tenth of that in object streams.
    const std::string plainBudget = path("outline-budget.plain.pdf");
    outlinePages(ctx, outDir, plainBudget);
    run({"--object-streams=generate", "--deterministic-id", plainBudget, path("outline-budget.pdf")});
    std::remove(plainBudget.c_str());
}

// `one-column.pdf` that opens without a password, its owner password withholding copying and
// allowing only low-resolution printing.
void ownerLocked()
{
    run({"--encrypt", "", "owner-only", "256", "--print=low", "--extract=n", "--", path("one-column.pdf"),
         path("owner-locked.pdf")});
}

} // namespace

// A three-page article in two columns: running head and page numbers on every page, a footnote,
// a paragraph that runs from the foot of page 1 onto page 2, a drawn figure with its caption, a
// list and a reference list.
void article()
{
    pdf_document *doc = pdf_create_document(ctx);
    const double measure = 216, left = 72, right = 324;
    auto furniture = [&](Page &p, const char *number) {
        p.text(helvetica, 8, 72, 42, "Harbour Studies 7 (2024)");
        p.text(helvetica, 9, 306 - helvetica.width(number, 9) / 2, 752, number);
    };

    Page one;
    furniture(one, "17");
    one.text(helveticaBold, 18, 72, 90, "Wind and Water at Three Quays");
    one.text(times, 11, 72, 112, "Ada Pellow and Tamsin Orrery");
    double y = 150;
    one.text(helveticaBold, 11, left, y, "1 Introduction");
    y = one.paragraph(times, 10, 12, left, y + 18, measure, loremHarbour[0]) + 6;
    y = one.paragraph(times, 10, 12, left, y, measure, loremHarbour[1]) + 6;
    y = one.paragraph(times, 10, 12, left, y, measure, loremHarbour[2]) + 6;
    one.paragraph(times, 10, 12, left, y, measure, loremHarbour[3]);
    y = 150;
    one.text(helveticaBold, 11, right, y, "2 Method");
    y = one.paragraph(times, 10, 12, right, y + 18, measure,
                      "Each quay had a float gauge in a stilling well, read by hand from a scale painted on the "
                      "wall of the well.1 The readings went into a notebook with the time, the wind and the "
                      "state of the sea.") + 6;
    y = one.paragraph(times, 10, 12, right, y, measure, loremHarbour[4]) + 6;
    one.paragraph(times, 10, 12, right, y, measure,
                  "At the end of each week the notebooks were copied into a table, and every reading was set "
                  "beside the height that the published tables gave for the same minute, so that the difference "
                  "between the two could be followed through the whole season and compared with the wind that");
    one.content += "0.5 w 72 " + num(792 - 712) + " m 180 " + num(792 - 712) + " l S\n";
    one.text(times, 8, 72, 724, "1 The scales were checked against a survey mark before each season.");
    appendPage(doc, one, fontResources(doc));

    Page two;
    furniture(two, "18");
    y = two.paragraph(times, 10, 12, left, 80, measure,
                      "blew at the time, its speed and its direction over the open water beyond the harbour wall.") + 6;
    // The figure: axes and a tide curve drawn in the left column, its caption below.
    const double top = y + 10, bottom = top + 150;
    std::string figure = "q 0 0 0 RG 0.8 w ";
    figure += num(left + 10) + " " + num(792 - top) + " m " + num(left + 10) + " " + num(792 - bottom) + " l "
        + num(left + measure - 10) + " " + num(792 - bottom) + " l S\n0.1 0.3 0.7 RG 1.5 w ";
    for (int i = 0; i <= 40; ++i) {
        const double px = left + 14 + i * (measure - 28) / 40.0;
        const double py = 792 - (top + 75 - 55 * std::sin(i * 3.14159265 / 12.5));
        figure += num(px) + " " + num(py) + (i == 0 ? " m " : " l ");
    }
    two.content += figure + "S Q\n";
    y = two.paragraph(times, 9, 11, left, bottom + 20, measure,
                      "Figure 1. Water level at the north quay over one day, with the published prediction.") + 8;
    two.paragraph(times, 10, 12, left, y, measure, loremHarbour[1]);
    y = 80;
    two.text(helveticaBold, 11, right, y, "3 Results");
    y = two.paragraph(times, 10, 12, right, y + 18, measure, loremHarbour[2]) + 6;
    y = two.paragraph(times, 10, 12, right, y, measure, "Three things stood out in the season's readings:") + 4;
    y = two.paragraph(times, 10, 12, right, y, measure, "\x95 The tables held on calm days at every quay.") + 2;
    y = two.paragraph(times, 10, 12, right, y, measure, "\x95 An onshore wind raised the water above the tables.") + 2;
    two.paragraph(times, 10, 12, right, y, measure, "\x95 The ebb ran slower while the wind held.");
    appendPage(doc, two, fontResources(doc));

    Page three;
    furniture(three, "19");
    y = 80;
    three.text(helveticaBold, 11, left, y, "4 Conclusions");
    y = three.paragraph(times, 10, 12, left, y + 18, measure, loremHarbour[4]) + 6;
    three.paragraph(times, 10, 12, left, y, measure, loremHarbour[3]);
    y = 80;
    three.text(helveticaBold, 11, right, y, "References");
    y = three.paragraph(times, 9, 11, right, y + 18, measure,
                        "[1] Quill, R. Tides of the Northern Coast. Harbour Press, 1999.") + 4;
    three.paragraph(times, 9, 11, right, y, measure, "[2] Orrery, T. Reading a float gauge. Harbour Studies 3, 2019.");
    appendPage(doc, three, fontResources(doc));

    save(doc, "article.pdf");
    pdf_drop_document(ctx, doc);
}

// Accents set the way TeX's OT1 fonts set them: a separate accent glyph drawn over (or, for a
// cedilla, under) the letter, each line followed by a twin set with the accented letters of
// WinAnsi at the same places. "\'o" is an accent then its letter, "\c c" a letter then its cedilla.
void accents()
{
    pdf_document *doc = pdf_create_document(ctx);
    pdf_obj *res = fontResources(doc);
    // Times-Roman again with the dotless i that TeX puts under an accent on an i.
    pdf_obj *dotless = pdf_new_dict(ctx, doc, 4);
    pdf_dict_put(ctx, dotless, PDF_NAME(Type), PDF_NAME(Font));
    pdf_dict_put(ctx, dotless, PDF_NAME(Subtype), PDF_NAME(Type1));
    pdf_dict_put_name(ctx, dotless, PDF_NAME(BaseFont), "Times-Roman");
    pdf_obj *encoding = pdf_dict_put_dict(ctx, dotless, PDF_NAME(Encoding), 2);
    pdf_dict_put(ctx, encoding, PDF_NAME(BaseEncoding), PDF_NAME(WinAnsiEncoding));
    pdf_obj *differences = pdf_dict_put_array(ctx, encoding, PDF_NAME(Differences), 2);
    pdf_array_push_int(ctx, differences, 128);
    pdf_array_push(ctx, differences, name("dotlessi"));
    pdf_dict_puts_drop(ctx, pdf_dict_get(ctx, res, PDF_NAME(Font)), "F4", pdf_add_object_drop(ctx, doc, dotless));

    // The WinAnsi code and Unicode value of a glyph.
    struct Glyph {
        char code;
        int unicode;
    };
    auto accentGlyph = [](char c) -> Glyph {
        switch (c) {
        case '\'': return {'\xB4', 0xB4};
        case '^': return {'\x88', 0x2C6};
        case '~': return {'\x98', 0x2DC};
        case '"': return {'\xA8', 0xA8};
        case 'c': return {'\xB8', 0xB8};
        default: return {c, (unsigned char)c};
        }
    };
    const double size = 12;
    auto width = [&](int unicode) { return fz_advance_glyph(ctx, times.font, fz_encode_character(ctx, times.font, unicode), 0) * size; };
    auto shift = [&](double points) { return "[" + num(-points * 1000 / size) + "] TJ "; };
    auto show = [&](const char *font, char code) { return "/" + std::string(font) + " 12 Tf " + pdfString(std::string(1, code)) + " Tj "; };

    Page p;
    double y = 96;
    auto line = [&](std::string_view marked, std::string_view twin) {
        std::string s = "BT /F3 12 Tf 1 0 0 1 72 " + num(p.height - y) + " Tm ";
        for (size_t i = 0; i < marked.size(); ++i) {
            if (marked[i] != '\\') {
                s += show("F3", marked[i]);
                continue;
            }
            const Glyph accent = accentGlyph(marked[i + 1]);
            const bool cedilla = marked[i + 1] == 'c';
            i += cedilla ? 3 : 2;
            const bool dotlessI = marked.substr(i, 2) == "\\i";
            const Glyph letter = dotlessI ? Glyph{'\x80', 0x131} : Glyph{marked[i], (unsigned char)marked[i]};
            if (dotlessI)
                ++i;
            const double w = width(letter.unicode), a = width(accent.unicode);
            // Capitals get the accent raised, as TeX does for letters taller than an x.
            const std::string rise = std::isupper((unsigned char)letter.code) ? "2.8" : "0";
            if (cedilla) {
                s += show("F3", letter.code) + shift(-(w + a) / 2) + show("F3", accent.code) + shift((w - a) / 2);
            } else {
                s += shift((w - a) / 2) + rise + " Ts " + show("F3", accent.code) + "0 Ts " + shift(-(w + a) / 2)
                    + show(dotlessI ? "F4" : "F3", letter.code);
            }
        }
        p.content += s + "ET\n";
        p.content += "BT /F3 12 Tf 1 0 0 1 72 " + num(p.height - y - 20) + " Tm " + pdfString(twin) + " Tj ET\n";
        y += 48;
    };
    line("Secci\\'on del n\\'umero de Jos\\'e", "Secci\xF3n del n\xFAmero de Jos\xE9");
    line("El a\\~no del ping\\\"uino, l\\'\\inea", "El a\xF1o del ping\xFCino, l\xEDnea");
    line("\\^Etre o\\`u le gar\\c con \\'el\\`eve", "\xCAtre o\xF9 le gar\xE7on \xE9l\xE8ve");
    // Accents and look-alikes that stand between letters, not over one, stay as they are.
    p.content += "BT /F3 12 Tf 72 " + num(p.height - y) + " Td (a^b, c~d, x`y and the \xB4 mark) Tj ET\n";
    appendPage(doc, p, res);
    save(doc, "accents.pdf");
    pdf_drop_document(ctx, doc);
}

// Scans stored turned against the way they are shown, as a scanner fed sideways makes them: each
// page's picture is the upright page turned back by its /Rotate, so that it reads upright as shown.
// Where the text lies as shown goes into scan-turned.json, one layout per page.
void turnedScans()
{
    pdf_document *doc = pdf_create_document(ctx);
    std::string layouts;
    const struct {
        int rotate;
        const char *title;
        const char *lines[3];
    } pages[] = {
        {90, "Turned a Quarter", {"The first page was fed with its head to the left.", "Its lines run down the stored picture.", "The last line sits near the foot of the page."}},
        {180, "Turned Right Round", {"The second page went in upside down.", "Nothing on it is cut away when shown.", "This line is close to the bottom edge."}},
        {270, "Stored Sideways", {"The third page was fed with its head to the right.", "A reader shows it upright all the same.", "Words at the foot must be read as well."}},
    };
    for (const auto &t : pages) {
        Page upright;
        upright.text(helveticaBold, 20, 72, 110, t.title);
        upright.text(helvetica, 16, 72, 170, t.lines[0]);
        upright.text(helvetica, 16, 72, 660, t.lines[1]);
        upright.text(helvetica, 16, 72, 720, t.lines[2]);
        layouts += (layouts.empty() ? "" : ",\n") + upright.layoutJson();
        pdf_document *source = pdf_create_document(ctx);
        appendPage(source, upright, fontResources(source));
        fz_page *page = fz_load_page(ctx, (fz_document *)source, 0);
        const fz_matrix ctm = fz_concat(fz_scale(150.0f / 72, 150.0f / 72), fz_rotate(float(-t.rotate)));
        fz_pixmap *pix = fz_new_pixmap_from_page(ctx, page, ctm, fz_device_gray(ctx), 0);
        fz_image *image = fz_new_image_from_pixmap(ctx, pix, nullptr);
        pdf_obj *res = pdf_new_dict(ctx, doc, 1);
        pdf_obj *xobjects = pdf_dict_put_dict(ctx, res, PDF_NAME(XObject), 1);
        pdf_dict_puts_drop(ctx, xobjects, "Im0", pdf_add_image(ctx, doc, image));
        Page stored;
        if (t.rotate % 180 != 0)
            std::swap(stored.width, stored.height);
        stored.content = "q " + num(stored.width) + " 0 0 " + num(stored.height) + " 0 0 cm /Im0 Do Q\n";
        pdf_drop_obj(ctx, addPage(doc, stored, res, t.rotate));
        fz_drop_image(ctx, image);
        fz_drop_pixmap(ctx, pix);
        fz_drop_page(ctx, page);
        pdf_drop_document(ctx, source);
    }
    save(doc, "scan-turned.pdf");
    writeFile("scan-turned.json", "{\"pages\": [\n" + layouts + "]}\n");
    pdf_drop_document(ctx, doc);
}

// Six small pages for redaction. The first object after the page tree is a noise picture of
// 40 KB, so that bytes 2048 to 4095 of the file lie inside it; page 2 draws it. Every page shares
// one resource dictionary (fonts and that picture). Page 1 links to page 3 and to page 2 and
// carries a note with its popup; pages 3 to 5 are turned by 90 (with a crop box inside the media
// box), 180 and 270 degrees, each reading upright as shown.
void redactionPages()
{
    pdf_document *doc = pdf_create_document(ctx);
    fz_pixmap *noise = fz_new_pixmap(ctx, fz_device_rgb(ctx), 120, 120, nullptr, 0);
    unsigned state = 12345;
    for (int i = 0; i < 120 * 120 * 3; ++i) {
        state = state * 1103515245u + 12345u;
        noise->samples[i] = (unsigned char)(state >> 16);
    }
    fz_image *image = fz_new_image_from_pixmap(ctx, noise, nullptr);
    pdf_obj *picture = pdf_add_image(ctx, doc, image);
    pdf_obj *res = fontResources(doc);
    pdf_dict_put_dict(ctx, res, PDF_NAME(XObject), 1);
    pdf_dict_puts(ctx, pdf_dict_get(ctx, res, PDF_NAME(XObject)), "Im1", picture);
    pdf_obj *shared = pdf_add_object(ctx, doc, res);

    const auto line = [](const char *matrix, double x, double y, const char *text) {
        return std::string("BT /F1 16 Tf ") + matrix + " " + num(x) + " " + num(y) + " Tm " + pdfString(text) + " Tj ET\n";
    };
    struct Sheet {
        int rotate;
        std::string content;
    };
    const Sheet sheets[] = {
        {0, line("1 0 0 1", 30, 250, "Harbour Office Ledger") + line("1 0 0 1", 30, 210, "Ships are listed by name.")
                + line("1 0 0 1", 30, 170, "See the cargo manifest.")},
        {0, "q 200 0 0 150 30 30 cm /Im1 Do Q\n" + line("1 0 0 1", 30, 250, "Picture of the northern quay")},
        // Turned a quarter clockwise: upright text runs up the page.
        {90, line("0 1 -1 0", 250, 50, "Secret cargo manifest") + line("0 1 -1 0", 290, 50, "Barrels of salt")
                 + line("0 1 -1 0", 330, 50, "Kept below deck")},
        {180, line("-1 0 0 -1", 370, 60, "Secret tide tables") + line("-1 0 0 -1", 370, 100, "Spring tides run high")},
        {270, line("0 -1 1 0", 110, 250, "Secret mooring plan") + line("0 -1 1 0", 70, 250, "Berth seven is free")},
        {0, line("1 0 0 1", 30, 250, "Public notice") + line("1 0 0 1", 30, 210, "Ferries run daily.")},
    };
    std::vector<pdf_obj *> pages;
    for (const Sheet &sheet : sheets) {
        Page p;
        p.width = 400;
        p.height = 300;
        p.content = sheet.content;
        pages.push_back(addPage(doc, p, pdf_keep_obj(ctx, shared), sheet.rotate));
    }
    pdf_dict_put_drop(ctx, pages[2], PDF_NAME(CropBox), rectArray(doc, fz_make_rect(20, 30, 380, 290)));

    pdf_obj *first = pages[0];
    pdf_dict_put_array(ctx, first, PDF_NAME(Annots), 4);
    pdf_obj *toManifest = annotation(doc, first, "Link", fz_make_rect(30, 160, 230, 190));
    pdf_obj *dest = pdf_dict_put_array(ctx, toManifest, PDF_NAME(Dest), 2);
    pdf_array_push(ctx, dest, pages[2]);
    pdf_array_push(ctx, dest, PDF_NAME(Fit));
    pdf_obj *toPicture = annotation(doc, first, "Link", fz_make_rect(30, 200, 230, 230));
    pdf_obj *go = pdf_dict_put_dict(ctx, toPicture, PDF_NAME(A), 2);
    pdf_dict_put(ctx, go, PDF_NAME(S), PDF_NAME(GoTo));
    pdf_obj *d = pdf_dict_put_array(ctx, go, PDF_NAME(D), 2);
    pdf_array_push(ctx, d, pages[1]);
    pdf_array_push(ctx, d, PDF_NAME(Fit));
    pdf_obj *note = annotation(doc, first, "Text", fz_make_rect(360, 270, 380, 290));
    pdf_dict_put_text_string(ctx, note, PDF_NAME(Contents), "Checked by the harbour master.");
    pdf_obj *popup = annotation(doc, first, "Popup", fz_make_rect(250, 200, 390, 260));
    pdf_dict_put(ctx, popup, PDF_NAME(Parent), note);
    pdf_dict_put(ctx, note, PDF_NAME(Popup), popup);

    for (pdf_obj *o : {toManifest, toPicture, note, popup, shared, res, picture})
        pdf_drop_obj(ctx, o);
    for (pdf_obj *page : pages)
        pdf_drop_obj(ctx, page);
    fz_drop_image(ctx, image);
    fz_drop_pixmap(ctx, noise);
    save(doc, "redaction.pdf");
    pdf_drop_document(ctx, doc);
}

// Five Letter pages for redacted copies: no word of the file stands twice, but "Confidential",
// which heads pages 1 and 3. Page 2 keeps its text in its top quarter, away from the areas the
// checks drag there.
void fivePages()
{
    const std::vector<std::vector<const char *>> pages = {
        {"Confidential", "Quarterly tariffs for moorings", "Drafted by Morwenna Tregarthen"},
        {"Lighthouse maintenance schedule", "Lamps polished every Tuesday", "Keeper reports storms"},
        {"Confidential", "Salvage claims pending", "Wreck near Gull Rock"},
        {"Fishing fleet census", "Trawlers counted twice yearly", "Crabbers moved west"},
        {"Ferry timetable amendments", "Sunday crossings cancelled", "Winter fares apply"},
    };
    pdf_document *doc = pdf_create_document(ctx);
    pdf_obj *res = pdf_add_object_drop(ctx, doc, fontResources(doc));
    for (const std::vector<const char *> &lines : pages) {
        Page p;
        double baseline = 96;
        for (const char *line : lines) {
            p.text(baseline == 96 ? helveticaBold : helvetica, baseline == 96 ? 18 : 14, 72, baseline, line);
            baseline += 36;
        }
        appendPage(doc, p, pdf_keep_obj(ctx, res));
    }
    pdf_drop_obj(ctx, res);
    save(doc, "five.pdf");
    pdf_drop_document(ctx, doc);
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    outDir = argv[1];
    ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    fz_register_document_handlers(ctx);
    for (Font *f : {&helvetica, &helveticaBold, &times})
        f->font = fz_new_base14_font(ctx, f->baseName);

    oneColumn();
    twoColumns();
    article();
    rotated();
    scan();
    labelsAndOutline();
    annotations();
    forms();
    formCheck();
    signedFile();
    signedOutline();
    noteFromAnotherApp();
    annotationsReversed();
    replies();
    replyChain();
    comments();
    formXObjects();
    scanPages();
    brokenFiles();
    falseCount();
    qpdfFiles();
    ownerLocked();
    themePages(ctx, outDir);
    accents();
    turnedScans();
    redactionPages();
    fivePages();

    for (Font *f : {&helvetica, &helveticaBold, &times})
        fz_drop_font(ctx, f->font);
    fz_drop_context(ctx);
    return 0;
}
