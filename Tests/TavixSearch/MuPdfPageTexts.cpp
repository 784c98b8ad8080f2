#include "MuPdfPageTexts.h"

#include <QFile>

extern "C" {
#include <mupdf/fitz.h>
}

namespace {

// The text of one page; empty when the page or its text cannot be read.
QString pageText(fz_context *ctx, fz_document *doc, int number)
{
    fz_page *page = nullptr;
    fz_stext_page *text = nullptr;
    fz_buffer *buffer = nullptr;
    QString result;
    fz_var(page);
    fz_var(text);
    fz_var(buffer);
    fz_try(ctx) {
        page = fz_load_page(ctx, doc, number);
        text = fz_new_stext_page_from_page(ctx, page, nullptr);
        buffer = fz_new_buffer_from_stext_page(ctx, text);
        unsigned char *data = nullptr;
        const size_t size = fz_buffer_storage(ctx, buffer, &data);
        result = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    }
    fz_always(ctx) {
        fz_drop_buffer(ctx, buffer);
        fz_drop_stext_page(ctx, text);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx) {
        result.clear();
    }
    return result;
}

} // namespace

PdfText readPageTextsWithMuPdf(const QString &path)
{
    PdfText result;
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx)
        return result;
    fz_set_warning_callback(ctx, [](void *, const char *) {}, nullptr);
    fz_set_error_callback(ctx, [](void *, const char *) {}, nullptr);
    fz_document *doc = nullptr;
    int pages = 0;
    fz_var(doc);
    fz_try(ctx) {
        fz_register_document_handlers(ctx);
        doc = fz_open_document(ctx, QFile::encodeName(path).constData());
        if (fz_needs_password(ctx, doc))
            result.opened = PdfText::Opened::locked;
        else {
            pages = fz_count_pages(ctx, doc);
            result.opened = PdfText::Opened::yes;
        }
    }
    fz_catch(ctx) {
        result.opened = PdfText::Opened::failed;
    }
    if (result.opened == PdfText::Opened::yes) {
        for (int i = 0; i < pages; ++i)
            result.pages.append(pageText(ctx, doc, i));
    }
    fz_drop_document(ctx, doc);
    fz_drop_context(ctx);
    return result;
}
