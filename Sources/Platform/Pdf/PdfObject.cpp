#include "PdfObject.h"

#include "Engine.h"

#include <algorithm>

using namespace PdfEngine;

namespace {

PdfFailure badObject(const PdfObject &o) { return {PdfFailure::Kind::badContent, o.objectNumber(), {}}; }

bool isImageCodec(fz_context *ctx, pdf_obj *filter)
{
    return pdf_name_eq(ctx, filter, PDF_NAME(DCTDecode)) || pdf_name_eq(ctx, filter, PDF_NAME(DCT))
        || pdf_name_eq(ctx, filter, PDF_NAME(JPXDecode));
}

bool lastFilterIsImageCodec(fz_context *ctx, pdf_obj *dict)
{
    pdf_obj *filters = pdf_dict_geta(ctx, dict, PDF_NAME(Filter), PDF_NAME(F));
    if (pdf_is_array(ctx, filters))
        filters = pdf_array_get(ctx, filters, pdf_array_len(ctx, filters) - 1);
    return isImageCodec(ctx, filters);
}

} // namespace

PdfObject::PdfObject() = default;

PdfObject::PdfObject(std::shared_ptr<DocumentCore> document, pdf_obj *adopted)
    : m_document(std::move(document)), m_obj(adopted)
{
}

PdfObject::~PdfObject()
{
    if (m_obj)
        pdf_drop_obj(context(), m_obj);
}

PdfObject::PdfObject(const PdfObject &o) : m_document(o.m_document), m_obj(pdf_keep_obj(context(), o.m_obj)) {}

PdfObject &PdfObject::operator=(const PdfObject &o)
{
    if (this != &o) {
        PdfObject copy(o);
        *this = std::move(copy);
    }
    return *this;
}

PdfObject::PdfObject(PdfObject &&o) noexcept : m_document(std::move(o.m_document)), m_obj(std::exchange(o.m_obj, nullptr)) {}

PdfObject &PdfObject::operator=(PdfObject &&o) noexcept
{
    if (this != &o) {
        if (m_obj)
            pdf_drop_obj(context(), m_obj);
        m_obj = std::exchange(o.m_obj, nullptr);
        m_document = std::move(o.m_document);
    }
    return *this;
}

// Resolving a reference may read the file, so every accessor holds the document's lock and runs
// guarded; an unreadable object reads as null.
#define WITH_OBJECT(fallback)                                                                                \
    if (!m_obj || !m_document)                                                                               \
        return fallback;                                                                                     \
    Lock lock(*m_document)

PdfObject::Kind PdfObject::kind() const
{
    WITH_OBJECT(Kind::null);
    Kind k = Kind::null;
    try {
        guarded(badObject(*this), [&](fz_context *ctx) {
            pdf_obj *o = pdf_resolve_indirect(ctx, m_obj);
            if (pdf_is_bool(ctx, o))
                k = Kind::boolean;
            else if (pdf_is_int(ctx, o))
                k = Kind::integer;
            else if (pdf_is_real(ctx, o))
                k = Kind::real;
            else if (pdf_is_name(ctx, o))
                k = Kind::name;
            else if (pdf_is_string(ctx, o))
                k = Kind::string;
            else if (pdf_is_array(ctx, o))
                k = Kind::array;
            else if (pdf_is_dict(ctx, o))
                k = pdf_is_stream(ctx, m_obj) ? Kind::stream : Kind::dictionary;
        });
    } catch (const PdfFailure &) {
        return Kind::null;
    }
    return k;
}

int PdfObject::objectNumber() const
{
    WITH_OBJECT(0);
    return pdf_to_num(context(), m_obj);
}

int PdfObject::generation() const
{
    WITH_OBJECT(0);
    return pdf_to_gen(context(), m_obj);
}

bool PdfObject::isSameObject(const PdfObject &other) const
{
    if (!m_obj || !other.m_obj || m_document != other.m_document)
        return false;
    int num = objectNumber();
    return num > 0 && num == other.objectNumber();
}

bool PdfObject::toBool(bool otherwise) const
{
    if (kind() != Kind::boolean)
        return otherwise;
    Lock lock(*m_document);
    return pdf_to_bool(context(), pdf_resolve_indirect(context(), m_obj));
}

double PdfObject::toNumber(double otherwise) const
{
    if (!isNumber())
        return otherwise;
    Lock lock(*m_document);
    return pdf_to_real(context(), pdf_resolve_indirect(context(), m_obj));
}

qint64 PdfObject::toInteger(qint64 otherwise) const
{
    Kind k = kind();
    if (k == Kind::real)
        return qint64(toNumber());
    if (k != Kind::integer)
        return otherwise;
    Lock lock(*m_document);
    return pdf_to_int64(context(), pdf_resolve_indirect(context(), m_obj));
}

QByteArray PdfObject::name() const
{
    if (kind() != Kind::name)
        return {};
    Lock lock(*m_document);
    return QByteArray(pdf_to_name(context(), pdf_resolve_indirect(context(), m_obj)));
}

QByteArray PdfObject::bytes() const
{
    if (kind() != Kind::string)
        return {};
    Lock lock(*m_document);
    pdf_obj *o = pdf_resolve_indirect(context(), m_obj);
    return QByteArray(pdf_to_str_buf(context(), o), qsizetype(pdf_to_str_len(context(), o)));
}

QString PdfObject::text() const
{
    if (kind() != Kind::string)
        return {};
    Lock lock(*m_document);
    return QString::fromUtf8(pdf_to_text_string(context(), pdf_resolve_indirect(context(), m_obj)));
}

int PdfObject::count() const
{
    if (kind() != Kind::array)
        return 0;
    Lock lock(*m_document);
    return pdf_array_len(context(), pdf_resolve_indirect(context(), m_obj));
}

PdfObject PdfObject::at(int index) const
{
    if (index < 0 || index >= count())
        return {};
    Lock lock(*m_document);
    pdf_obj *o = pdf_array_get(context(), pdf_resolve_indirect(context(), m_obj), index);
    return PdfObject(m_document, pdf_keep_obj(context(), o));
}

QList<QByteArray> PdfObject::keys() const
{
    QList<QByteArray> result;
    if (!isDictionary())
        return result;
    Lock lock(*m_document);
    fz_context *ctx = context();
    pdf_obj *d = pdf_resolve_indirect(ctx, m_obj);
    for (int i = 0, n = pdf_dict_len(ctx, d); i < n; ++i)
        result.append(QByteArray(pdf_to_name(ctx, pdf_dict_get_key(ctx, d, i))));
    return result;
}

bool PdfObject::contains(const QByteArray &key) const { return keys().contains(key); }

PdfObject PdfObject::value(const QByteArray &key) const
{
    if (!isDictionary())
        return {};
    Lock lock(*m_document);
    fz_context *ctx = context();
    pdf_obj *v = pdf_dict_gets(ctx, pdf_resolve_indirect(ctx, m_obj), key.constData());
    return v ? PdfObject(m_document, pdf_keep_obj(ctx, v)) : PdfObject();
}

PdfObject PdfObject::inherited(const QByteArray &key) const
{
    PdfObject node = *this;
    for (int depth = 0; depth < 64 && node.isDictionary(); ++depth) {
        PdfObject v = node.value(key);
        if (!v.isNull())
            return v;
        node = node.value("Parent");
    }
    return {};
}

QByteArray PdfObject::streamData() const
{
    if (kind() != Kind::stream)
        throw badObject(*this);
    Lock lock(*m_document);
    OwnedBuffer buffer;
    guarded(badObject(*this), [&](fz_context *ctx) { *buffer.out() = pdf_load_stream(ctx, m_obj); });
    return bytesOf(buffer.get());
}

QByteArray PdfObject::rawStreamData() const
{
    if (kind() != Kind::stream)
        throw badObject(*this);
    Lock lock(*m_document);
    OwnedBuffer buffer;
    guarded(badObject(*this), [&](fz_context *ctx) { *buffer.out() = pdf_load_raw_stream(ctx, m_obj); });
    return bytesOf(buffer.get());
}

bool PdfObject::endsInImageCodec() const
{
    if (kind() != Kind::stream)
        return false;
    Lock lock(*m_document);
    return lastFilterIsImageCodec(context(), pdf_resolve_indirect(context(), m_obj));
}

std::optional<QByteArray> PdfObject::streamData(qsizetype limit, Decoding decoding) const
{
    if (kind() != Kind::stream)
        throw badObject(*this);
    Lock lock(*m_document);
    OwnedStream raw, stream;
    OwnedBuffer buffer;
    bool tooLong = false;
    guarded(badObject(*this), [&](fz_context *ctx) {
        pdf_obj *dict = pdf_resolve_indirect(ctx, m_obj);
        if (decoding == Decoding::keepImageCodec && lastFilterIsImageCodec(ctx, dict)) {
            // Given image parameters, the engine's filter chain stops before a last image codec.
            fz_compression_params params;
            *raw.out() = pdf_open_raw_stream(ctx, m_obj);
            *stream.out() = pdf_open_inline_stream(ctx, m_document->doc.get(), dict, 0, raw.get(), &params);
        } else {
            *stream.out() = pdf_open_stream(ctx, m_obj);
        }
        *buffer.out() = fz_new_buffer(ctx, 0);
        unsigned char chunk[16384];
        for (;;) {
            const size_t n = fz_read(ctx, stream.get(), chunk, sizeof chunk);
            if (n == 0)
                break;
            if (fz_buffer_storage(ctx, buffer.get(), nullptr) + n > size_t(std::max<qsizetype>(limit, 0))) {
                tooLong = true;
                break;
            }
            fz_append_data(ctx, buffer.get(), chunk, n);
        }
    });
    if (tooLong)
        return std::nullopt;
    return bytesOf(buffer.get());
}
