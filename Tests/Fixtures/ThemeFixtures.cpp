// The fixture tool's pages for themed drawing: themes.pdf (see README.md).

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Image {
    const char *name;
    int width, height;
    std::function<void(int x, int y, unsigned char rgb[3])> pixel;
};

// A colourful picture: hues sweep across it, darker towards the bottom; no white, no black.
void photograph(int x, int y, unsigned char rgb[3])
{
    const double h = std::fmod(x * 3.75 + y * 1.5, 360.0) / 60, s = 0.85, v = 0.75 - 0.2 * y / 64;
    const double c = v * s, m = v - c, t = c * (1 - std::abs(std::fmod(h, 2.0) - 1));
    const double rgbF[6][3] = {{c, t, 0}, {t, c, 0}, {0, c, t}, {0, t, c}, {t, 0, c}, {c, 0, t}};
    const double *f = rgbF[std::min(5, int(h))];
    for (int i = 0; i < 3; ++i)
        rgb[i] = (unsigned char)std::lround((f[i] + m) * 255);
}

// A logo: a red square in the middle of white.
void logo(int x, int y, unsigned char rgb[3])
{
    const bool mark = x >= 24 && x < 40 && y >= 24 && y < 40;
    rgb[0] = 255;
    rgb[1] = rgb[2] = mark ? 0 : 255;
}

// A dark scan: dark grey with a few light lines.
void darkScan(int, int y, unsigned char rgb[3]) { rgb[0] = rgb[1] = rgb[2] = y % 8 == 4 ? 200 : 25; }

pdf_obj *addImage(fz_context *ctx, pdf_document *doc, const Image &image)
{
    fz_pixmap *pix = fz_new_pixmap(ctx, fz_device_rgb(ctx), image.width, image.height, nullptr, 0);
    unsigned char *samples = fz_pixmap_samples(ctx, pix);
    const int stride = fz_pixmap_stride(ctx, pix);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            image.pixel(x, y, samples + y * stride + 3 * x);
    fz_image *made = fz_new_image_from_pixmap(ctx, pix, nullptr);
    pdf_obj *ref = pdf_add_image(ctx, doc, made);
    fz_drop_image(ctx, made);
    fz_drop_pixmap(ctx, pix);
    return ref;
}

void addPage(fz_context *ctx, pdf_document *doc, fz_rect media, const std::string &content, const std::vector<Image> &images)
{
    pdf_obj *res = pdf_new_dict(ctx, doc, 2);
    pdf_obj *fonts = pdf_dict_put_dict(ctx, res, PDF_NAME(Font), 1);
    pdf_obj *font = pdf_dict_puts_dict(ctx, fonts, "F1", 4);
    pdf_dict_put(ctx, font, PDF_NAME(Type), PDF_NAME(Font));
    pdf_dict_put(ctx, font, PDF_NAME(Subtype), PDF_NAME(Type1));
    pdf_dict_put_name(ctx, font, PDF_NAME(BaseFont), "Helvetica");
    pdf_obj *xobjects = pdf_dict_put_dict(ctx, res, PDF_NAME(XObject), 2);
    for (const Image &image : images)
        pdf_dict_puts_drop(ctx, xobjects, image.name, addImage(ctx, doc, image));
    fz_buffer *contents = fz_new_buffer_from_copied_data(ctx, (const unsigned char *)content.data(), content.size());
    pdf_obj *page = pdf_add_page(ctx, doc, media, 0, res, contents);
    fz_drop_buffer(ctx, contents);
    pdf_drop_obj(ctx, res);
    pdf_insert_page(ctx, doc, -1, page);
    pdf_drop_obj(ctx, page);
}

const std::string text = "BT /F1 14 Tf 72 720 Td (Harbour lights at dusk) Tj 0 -20 Td (were counted from the pier.) Tj ET\n";

} // namespace

void themePages(fz_context *ctx, const std::string &outDir)
{
    const fz_rect letter = fz_make_rect(0, 0, 612, 792);
    const Image photo{"Photo", 96, 64, photograph};
    const Image mark{"Logo", 64, 64, logo};
    pdf_document *doc = pdf_create_document(ctx);
    // 1: nothing painted under the text.
    addPage(ctx, doc, letter, text + "1 0 0 rg 72 500 100 50 re f\n", {});
    // 2: dark already, drawn with vector fills.
    addPage(ctx, doc, letter, "0.08 g 0 0 612 792 re f 0.9 g " + text, {});
    // 3: dark already, a page-sized scan.
    addPage(ctx, doc, letter, "q 612 0 0 792 0 0 cm /Scan Do Q\n", {{"Scan", 48, 64, darkScan}});
    // 4: one photograph over the whole page.
    addPage(ctx, doc, letter, "q 612 0 0 792 0 0 cm /Photo Do Q\n", {photo});
    // 5: text, a placed photograph and a logo on white.
    addPage(ctx, doc, letter, text + "q 240 0 0 180 72 380 cm /Photo Do Q\nq 100 0 0 100 420 560 cm /Logo Do Q\n",
            {photo, mark});
    // 6: a logo drawn over the right part of a photograph.
    addPage(ctx, doc, letter, text + "q 300 0 0 200 72 300 cm /Photo Do Q\nq 160 0 0 160 300 320 cm /Logo Do Q\n",
            {photo, mark});
    // 7: a zero-size media box around a placed photograph.
    addPage(ctx, doc, fz_make_rect(0, 0, 0, 0), text + "q 240 0 0 180 72 380 cm /Photo Do Q\n", {photo});

    pdf_write_options opts = pdf_default_write_options;
    opts.do_compress = 1;
    opts.do_compress_images = 1;
    opts.do_garbage = 1;
    pdf_save_document(ctx, doc, (outDir + "/themes.pdf").c_str(), &opts);
    pdf_drop_document(ctx, doc);
}
