// Drawing a page into a picture: apart from the rest of the page, so that the programs that only
// read text link no picture code.

#include "PdfPage.h"

#include "PageCore.h"

#include <QImage>

using namespace PdfEngine;

QImage PdfPage::render(const PdfRenderOptions &options) const
{
    const QSize size = renderedSize(options);
    if (size.width() <= 0 || size.height() <= 0)
        return {};
    QImage image(size, options.rgbOrder ? QImage::Format_RGBX8888 : QImage::Format_RGB32);
    if (image.isNull() || !render(options, image))
        return {};
    return image;
}

bool PdfPage::render(const PdfRenderOptions &options, QImage &image) const
{
    const QRectF region = renderedRegion(options);
    const int width = image.width();
    const int height = image.height();
    const QImage::Format format = options.rgbOrder ? QImage::Format_RGBX8888 : QImage::Format_RGB32;
    if (image.format() != format || image.size() != renderedSize(options) || image.isNull())
        return false;
    const PdfFailure failure{PdfFailure::Kind::badContent, m_core->index, m_core->document->path};
    // Drawing needs no lock, but the page's engine: the lists' resources live in its store.
    UsingEngine engine(m_core->document->engine);
    OwnedDisplayList contents, annotations;
    {
        Lock lock(*m_core->document);
        guarded(failure, [&](fz_context *ctx) {
            fz_page *page = m_core->loaded(ctx);
            if (!m_core->contents)
                *m_core->contents.out() = fz_new_display_list_from_page_contents(ctx, page);
            if (options.annotations && !m_core->annotations) {
                fz_display_list *list = fz_new_display_list(ctx, fz_bound_page(ctx, page));
                fz_device *dev = nullptr;
                fz_var(dev);
                fz_try(ctx)
                {
                    dev = fz_new_list_device(ctx, list);
                    pdf_page *pdfPage = reinterpret_cast<pdf_page *>(page);
                    for (pdf_annot *a = pdf_first_annot(ctx, pdfPage); a; a = pdf_next_annot(ctx, a))
                        if (!m_core->document->undisplayed.count(pdf_to_num(ctx, pdf_annot_obj(ctx, a))))
                            pdf_run_annot(ctx, a, dev, fz_identity, nullptr);
                    for (pdf_annot *w = pdf_first_widget(ctx, pdfPage); w; w = pdf_next_widget(ctx, w))
                        pdf_run_annot(ctx, w, dev, fz_identity, nullptr);
                    fz_close_device(ctx, dev);
                }
                fz_always(ctx) fz_drop_device(ctx, dev);
                fz_catch(ctx)
                {
                    fz_drop_display_list(ctx, list);
                    fz_rethrow(ctx);
                }
                *m_core->annotations.out() = list;
            }
            // Keep the lists, so that drawing needs no lock.
            *contents.out() = fz_keep_display_list(ctx, m_core->contents.get());
            if (options.annotations)
                *annotations.out() = fz_keep_display_list(ctx, m_core->annotations.get());
        });
    }

    image.fill(Qt::white);

    OwnedPixmap pixmap;
    OwnedDevice device;
    guarded(failure, [&](fz_context *ctx) {
        // Drawn in RGB, the space of the pages' transparency groups: into BGR the engine would
        // draw each group apart and convert it, a copy of the whole tile. One swap at the end,
        // unless the caller takes red first.
        *pixmap.out() = fz_new_pixmap_with_data(ctx, fz_device_rgb(ctx), width, height, nullptr, 1,
                                                int(image.bytesPerLine()), image.bits());
        *device.out() = fz_new_draw_device(ctx, fz_identity, pixmap.get());
        const fz_matrix ctm = fz_concat(fz_translate(float(-region.x()), float(-region.y())),
                                        fz_scale(float(options.scale), float(options.scale)));
        // Only what reaches the picture is run: a tile of a page skips the rest of the page's
        // contents instead of drawing every glyph and clipping it away.
        const fz_rect picture = fz_make_rect(0, 0, float(width), float(height));
        fz_run_display_list(ctx, contents.get(), device.get(), ctm, picture, nullptr);
        if (annotations)
            fz_run_display_list(ctx, annotations.get(), device.get(), ctm, picture, nullptr);
        fz_close_device(ctx, device.get());
    });
    if (!options.rgbOrder)
        image.rgbSwap();
    return true;
}
