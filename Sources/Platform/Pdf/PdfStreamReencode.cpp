// Streams encoded afresh, so that a written file no longer holds given bytes.
#include "PdfDocument.h"

#include "Engine.h"

#include <algorithm>
#include <cstring>

using namespace PdfEngine;

namespace {

// Knows each codec by its full name and by its short form where listed here. A stream without a
// filter gives false, so plain data counts as content that may be compressed anew.
bool isImageCodec(fz_context *ctx, pdf_obj *filter)
{
    for (pdf_obj *codec : {PDF_NAME(DCTDecode), PDF_NAME(DCT), PDF_NAME(JPXDecode), PDF_NAME(JBIG2Decode),
                           PDF_NAME(CCITTFaxDecode), PDF_NAME(CCF)})
        if (pdf_name_eq(ctx, filter, codec))
            return true;
    return false;
}

// A byte-for-byte search, so zero bytes in either side are ordinary data. It serves both for
// finding a stream to change and for checking that its new encoding is free of the bytes.
bool holds(fz_buffer *buffer, const QByteArray &bytes)
{
    unsigned char *data = nullptr;
    const size_t size = fz_buffer_storage(context(), buffer, &data);
    return size >= size_t(bytes.size()) && memmem(data, size, bytes.constData(), size_t(bytes.size())) != nullptr;
}

// The caller owns the returned buffer; the input stays the caller's too.
fz_buffer *deflated(fz_context *ctx, fz_buffer *input, fz_deflate_level level)
{
    unsigned char *data = nullptr;
    const size_t size = fz_buffer_storage(ctx, input, &data);
    // The worst-case size for this input, so the output fits without growing. `length` goes in as
    // the room available and comes back as the size written.
    size_t length = fz_deflate_bound(ctx, size);
    fz_buffer *out = fz_new_buffer(ctx, length);
    fz_try(ctx)
    {
        fz_deflate(ctx, out->data, &length, data, size, level);
        // The compressor wrote straight into the storage, so the buffer must be told how much of
        // it is used.
        out->len = length;
    }
    fz_catch(ctx)
    {
        fz_drop_buffer(ctx, out);
        fz_rethrow(ctx);
    }
    return out;
}

// Content compressed anew at another level, when that changes its bytes; else null.
fz_buffer *recompressed(fz_context *ctx, pdf_document *doc, int number, const QByteArray &bytes)
{
    fz_buffer *decoded = nullptr;
    // Undoes every filter of the stream. Data that cannot be decoded is no error here: null sends
    // the caller on to wrapping the raw bytes instead.
    fz_try(ctx) decoded = pdf_load_stream_number(ctx, doc, number);
    fz_catch(ctx) return nullptr;
    fz_buffer *out = nullptr;
    fz_try(ctx)
    {
        // The smaller result is tried first; the second level usually yields a different bit
        // stream for the same content.
        for (const fz_deflate_level level : {FZ_DEFLATE_BEST, FZ_DEFLATE_BEST_SPEED}) {
            out = deflated(ctx, decoded, level);
            if (!holds(out, bytes))
                break;
            fz_drop_buffer(ctx, out);
            // Cleared so that null comes back when both levels still hold the bytes.
            out = nullptr;
        }
    }
    fz_always(ctx) fz_drop_buffer(ctx, decoded);
    fz_catch(ctx) fz_rethrow(ctx);
    return out;
}

// ASCII85 text of the data: nothing of binary data survives it as it was.
fz_buffer *ascii85(fz_context *ctx, fz_buffer *input)
{
    unsigned char *data = nullptr;
    const size_t size = fz_buffer_storage(ctx, input, &data);
    // Five characters for each full group, and 8 spare for what remains: at most four for a
    // partial group and two for the end mark.
    fz_buffer *out = fz_new_buffer(ctx, size / 4 * 5 + 8);
    fz_try(ctx)
    {
        for (size_t i = 0; i < size; i += 4) {
            const size_t n = std::min<size_t>(4, size - i);
            uint32_t word = 0;
            // Big-endian, with a short last group padded by zero bytes.
            for (size_t k = 0; k < 4; ++k)
                word = word << 8 | (k < n ? data[i + k] : 0);
            // Only a full group of zeros may shrink to "z"; a partial one must keep its digits,
            // since their number tells the decoder how many bytes it stands for.
            if (word == 0 && n == 4) {
                fz_append_byte(ctx, out, 'z');
                continue;
            }
            char digits[5];
            for (int k = 4; k >= 0; --k) {
                digits[k] = char('!' + word % 85);
                word /= 85;
            }
            // A group of n bytes needs n + 1 digits: the four bytes of "Man " give "9jqo^", while
            // a single last byte 01 gives the word 16777216 and is written as "!<".
            fz_append_data(ctx, out, digits, n + 1);
        }
        fz_append_string(ctx, out, "~>");
    }
    fz_catch(ctx)
    {
        fz_drop_buffer(ctx, out);
        fz_rethrow(ctx);
    }
    return out;
}

// `front` put in front of the stream's filters (and a null before its parameters).
void filterOver(fz_context *ctx, pdf_obj *dict, pdf_obj *front)
{
    pdf_obj *filter = pdf_dict_get(ctx, dict, PDF_NAME(Filter));
    pdf_obj *params = pdf_dict_get(ctx, dict, PDF_NAME(DecodeParms));
    pdf_obj *filters = pdf_new_array(ctx, pdf_get_bound_document(ctx, dict), 2);
    pdf_obj *paramList = nullptr;
    fz_var(paramList);
    fz_try(ctx)
    {
        pdf_array_push(ctx, filters, front);
        if (pdf_is_array(ctx, filter))
            for (int i = 0; i < pdf_array_len(ctx, filter); ++i)
                pdf_array_push(ctx, filters, pdf_array_get(ctx, filter, i));
        else if (filter)
            pdf_array_push(ctx, filters, filter);
        // Parameters match filters by position, so the null keeps the old ones in step:
        // FlateDecode with one dictionary becomes [ASCII85Decode FlateDecode] with [null
        // dictionary]. Without parameters there is nothing to shift.
        if (params) {
            paramList = pdf_new_array(ctx, pdf_get_bound_document(ctx, dict), 2);
            pdf_array_push(ctx, paramList, PDF_NULL);
            if (pdf_is_array(ctx, params))
                for (int i = 0; i < pdf_array_len(ctx, params); ++i)
                    pdf_array_push(ctx, paramList, pdf_array_get(ctx, params, i));
            else
                pdf_array_push(ctx, paramList, params);
            pdf_dict_put(ctx, dict, PDF_NAME(DecodeParms), paramList);
        }
        pdf_dict_put(ctx, dict, PDF_NAME(Filter), filters);
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, paramList);
        pdf_drop_obj(ctx, filters);
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

} // namespace

// Searches the streams as they are stored, not their decoded content, and returns how many were
// replaced. The replacement happens in the open document, so it reaches a file only when that is
// written.
int PdfDocument::reencodeStreamsHolding(const QByteArray &bytes)
{
    Lock lock(*m_core);
    // An empty pattern would match every stream.
    if (bytes.isEmpty())
        return 0;
    int changed = 0;
    guarded({PdfFailure::Kind::writeFailed, -1, m_core->path}, [&](fz_context *ctx) {
        pdf_document *doc = m_core->doc.get();
        const int count = pdf_xref_len(ctx, doc);
        // Object 0 heads the list of free objects and is never a stream.
        for (int number = 1; number < count; ++number) {
            pdf_obj *ref = newReference(ctx, doc, number);
            fz_buffer *raw = nullptr;
            fz_buffer *fresh = nullptr;
            fz_var(raw);
            fz_var(fresh);
            fz_try(ctx)
            {
                if (pdf_is_stream(ctx, ref)) {
                    raw = pdf_load_raw_stream_number(ctx, doc, number);
                    if (holds(raw, bytes)) {
                        pdf_obj *dict = pdf_resolve_indirect(ctx, ref);
                        pdf_obj *filter = pdf_dict_get(ctx, dict, PDF_NAME(Filter));
                        // The last filter is the one that made the data from the original, so it
                        // tells a picture even when another encoding lies over it.
                        pdf_obj *last = pdf_is_array(ctx, filter) ? pdf_array_get(ctx, filter, pdf_array_len(ctx, filter) - 1) : filter;
                        // Content is kept readable with one filter; pictures keep their codec.
                        if (!isImageCodec(ctx, last))
                            fresh = recompressed(ctx, doc, number, bytes);
                        if (fresh) {
                            // The new data has one layer only, so the whole old filter chain and
                            // its parameters must go; left in place, they would be applied to data
                            // they do not fit.
                            pdf_dict_put(ctx, dict, PDF_NAME(Filter), PDF_NAME(FlateDecode));
                            pdf_dict_del(ctx, dict, PDF_NAME(DecodeParms));
                        } else {
                            // Data that does not compress is stored as it is by Flate.
                            fresh = deflated(ctx, raw, FZ_DEFLATE_DEFAULT);
                            pdf_obj *front = PDF_NAME(FlateDecode);
                            if (holds(fresh, bytes)) {
                                fz_drop_buffer(ctx, fresh);
                                // Cleared before the next call, which may throw: the cleanup below
                                // would otherwise drop the same buffer twice.
                                fresh = nullptr;
                                fresh = ascii85(ctx, raw);
                                front = PDF_NAME(ASCII85Decode);
                            }
                            filterOver(ctx, dict, front);
                        }
                        // The final 1 says that the data is already encoded, so the filters just
                        // set are kept.
                        pdf_update_stream(ctx, doc, ref, fresh, 1);
                        ++changed;
                    }
                }
            }
            fz_always(ctx)
            {
                fz_drop_buffer(ctx, fresh);
                fz_drop_buffer(ctx, raw);
                pdf_drop_obj(ctx, ref);
            }
            fz_catch(ctx) fz_rethrow(ctx);
        }
    });
    return changed;
}
