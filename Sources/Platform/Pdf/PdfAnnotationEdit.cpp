#include "PdfAnnotation.h"

#include "PageCore.h"
#include "PdfAnnotationAppearance.h"
#include "PdfDocument.h"
#include "PdfPage.h"

#include <cmath>

using namespace PdfEngine;

namespace {

// A text string's bytes: plain ASCII as it is, so that its bytes can be found in the file; anything
// else as UTF-16 with a byte-order mark, which keeps every character (also outside the BMP).
QByteArray textBytes(const QString &text)
{
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return (c.unicode() >= 0x20 && c.unicode() < 0x7F) || c == u'\n' || c == u'\r' || c == u'\t';
    });
    if (ascii)
        return text.toLatin1();
    QByteArray out("\xFE\xFF", 2);
    for (QChar c : text) {
        out.append(char(c.unicode() >> 8));
        out.append(char(c.unicode() & 0xFF));
    }
    return out;
}

pdf_obj *newText(fz_context *ctx, const QByteArray &bytes)
{
    return pdf_new_string(ctx, bytes.constData(), size_t(bytes.size()));
}

// "D:YYYYMMDDHHmmSS" and the offset from UTC, digits only, whatever the locale.
QByteArray pdfDateText(const QDateTime &date)
{
    const QDateTime t = date.toOffsetFromUtc(date.offsetFromUtc());
    auto two = [](int v) { return QByteArray::number(v).rightJustified(2, '0'); };
    QByteArray out = "D:" + QByteArray::number(t.date().year()).rightJustified(4, '0') + two(t.date().month())
        + two(t.date().day()) + two(t.time().hour()) + two(t.time().minute()) + two(t.time().second());
    const int offset = t.offsetFromUtc() / 60;
    if (offset == 0)
        return out + "Z";
    return out + (offset < 0 ? "-" : "+") + two(std::abs(offset) / 60) + "'" + two(std::abs(offset) % 60) + "'";
}

// Colours are written to four decimals, so that 0.85 reads 0.85 in the file.
double component(double v) { return std::round(v * 10000) / 10000; }

// The index of the first page whose /Annots holds object `number`, or -1, read from the pages.
int firstPageHolding(fz_context *ctx, DocumentCore &core, int number)
{
    for (int i = 0, n = pdf_count_pages(ctx, core.doc.get()); i < n; ++i) {
        pdf_obj *annots = pdf_dict_get(ctx, core.pageObject(ctx, i), PDF_NAME(Annots));
        for (int k = 0, count = pdf_array_len(ctx, annots); k < count; ++k)
            if (pdf_to_num(ctx, pdf_array_get(ctx, annots, k)) == number)
                return i;
    }
    return -1;
}

// The index of the first page whose /Annots holds object `number`, or -1.
int pageHolding(fz_context *ctx, DocumentCore &core, int number)
{
    if (!core.annotationPagesRead) {
        core.annotationPages.clear();
        pdf_document *doc = core.doc.get();
        for (int i = 0, n = pdf_count_pages(ctx, doc); i < n; ++i) {
            pdf_obj *annots = pdf_dict_get(ctx, core.pageObject(ctx, i), PDF_NAME(Annots));
            for (int k = 0, count = pdf_array_len(ctx, annots); k < count; ++k)
                core.annotationPages.emplace(pdf_to_num(ctx, pdf_array_get(ctx, annots, k)), i);
        }
        core.annotationPagesRead = true;
    }
    const auto it = core.annotationPages.find(number);
    return it == core.annotationPages.end() ? -1 : it->second;
}

// The page's own /Annots array, made when missing; an array the page shares through a reference
// is copied first, so that the change stays on this page.
pdf_obj *ownAnnots(fz_context *ctx, pdf_document *doc, pdf_obj *page)
{
    pdf_obj *annots = pdf_dict_get(ctx, page, PDF_NAME(Annots));
    if (pdf_is_array(ctx, annots) && !pdf_is_indirect(ctx, annots))
        return annots;
    pdf_obj *copy = pdf_is_array(ctx, annots) ? pdf_copy_array(ctx, annots) : pdf_new_array(ctx, doc, 4);
    pdf_dict_put_drop(ctx, page, PDF_NAME(Annots), copy);
    return copy;
}

} // namespace

void PdfEngine::putAppearance(DocumentCore &core, int number, const PdfAnnotation &shape)
{
    const std::optional<QByteArray> content = appearanceContent(shape);
    if (!content)
        return;
    const bool multiply = appearanceMultiplies(shape);
    const fz_rect bbox = fz_make_rect(float(shape.rect.left()), float(shape.rect.top()), float(shape.rect.right()),
                                      float(shape.rect.bottom()));
    pdf_document *doc = core.doc.get();
    guarded({PdfFailure::Kind::badContent, number, core.path}, [&](fz_context *ctx) {
        pdf_obj *dict = pdf_load_object(ctx, doc, number);
        pdf_obj *resources = nullptr, *form = nullptr;
        fz_buffer *buffer = nullptr;
        fz_var(resources);
        fz_var(form);
        fz_var(buffer);
        fz_try(ctx)
        {
            resources = pdf_new_dict(ctx, doc, 1);
            if (multiply) {
                pdf_obj *states = pdf_dict_put_dict(ctx, resources, PDF_NAME(ExtGState), 1);
                pdf_obj *state = pdf_dict_puts_dict(ctx, states, "Multiply", 1);
                pdf_dict_put(ctx, state, PDF_NAME(BM), PDF_NAME(Multiply));
            }
            buffer = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(content->constData()),
                                                    size_t(content->size()));
            form = pdf_new_xobject(ctx, doc, bbox, fz_identity, resources, buffer);
            pdf_obj *ap = pdf_dict_put_dict(ctx, dict, PDF_NAME(AP), 1);
            pdf_dict_put(ctx, ap, PDF_NAME(N), form);
        }
        fz_always(ctx)
        {
            pdf_drop_obj(ctx, form);
            pdf_drop_obj(ctx, resources);
            fz_drop_buffer(ctx, buffer);
            pdf_drop_obj(ctx, dict);
        }
        fz_catch(ctx) fz_rethrow(ctx);
    });
}

PdfAnnotationObject::PdfAnnotationObject(std::shared_ptr<DocumentCore> core, int number)
    : m_core(std::move(core)), m_number(number)
{
}

PdfAnnotationObject::PdfAnnotationObject(const PdfDocument &document, int objectNumber)
    : m_core(document.m_core), m_number(objectNumber)
{
    if (!document.object(objectNumber).isDictionary())
        throw PdfFailure{PdfFailure::Kind::noSuchObject, objectNumber, m_core->path};
}

PdfAnnotationObject PdfAnnotationObject::create(const PdfDocument &document, const QByteArray &subtype)
{
    const std::shared_ptr<DocumentCore> &core = document.m_core;
    Lock lock(*core);
    int number = 0;
    guarded({PdfFailure::Kind::badContent, -1, core->path}, [&](fz_context *ctx) {
        pdf_obj *ref = pdf_add_new_dict(ctx, core->doc.get(), 8);
        fz_try(ctx)
        {
            pdf_dict_put(ctx, ref, PDF_NAME(Type), PDF_NAME(Annot));
            pdf_dict_put_name(ctx, ref, PDF_NAME(Subtype), subtype.constData());
            number = pdf_to_num(ctx, ref);
        }
        fz_always(ctx) pdf_drop_obj(ctx, ref);
        fz_catch(ctx) fz_rethrow(ctx);
    });
    return PdfAnnotationObject(core, number);
}

template <class Change>
void PdfAnnotationObject::change(bool redraw, Change &&body)
{
    const PdfFailure failure{PdfFailure::Kind::badContent, m_number, m_core->path};
    int page = -1;
    {
        Lock lock(*m_core);
        pdf_document *doc = m_core->doc.get();
        guarded(failure, [&](fz_context *ctx) {
            pdf_obj *dict = pdf_load_object(ctx, doc, m_number);
            fz_try(ctx) body(ctx, doc, dict);
            fz_always(ctx) pdf_drop_obj(ctx, dict);
            fz_catch(ctx) fz_rethrow(ctx);
        });
        if (redraw)
            putAppearance(*m_core, m_number, read());
        guarded(failure, [&](fz_context *ctx) { page = pageHolding(ctx, *m_core, m_number); });
        if (page >= 0)
            m_core->annotationsChanged(page);
    }
    if (page >= 0)
        m_core->tellListeners(page);
}

int PdfAnnotationObject::page() const
{
    Lock lock(*m_core);
    int page = -1;
    guarded({PdfFailure::Kind::badContent, m_number, m_core->path},
            [&](fz_context *ctx) { page = pageHolding(ctx, *m_core, m_number); });
    return page;
}

void PdfAnnotationObject::setRect(const QRectF &rect)
{
    const QRectF r = rect.normalized();
    change(true, [&](fz_context *ctx, pdf_document *, pdf_obj *dict) {
        pdf_dict_put_rect(ctx, dict, PDF_NAME(Rect),
                          fz_make_rect(float(r.left()), float(r.top()), float(r.right()), float(r.bottom())));
    });
}

void PdfAnnotationObject::setColor(const std::optional<PdfColor> &color)
{
    const PdfColor c = color.value_or(PdfColor{});
    change(true, [&](fz_context *ctx, pdf_document *, pdf_obj *dict) {
        if (!color) {
            pdf_dict_del(ctx, dict, PDF_NAME(C));
            return;
        }
        pdf_obj *array = pdf_dict_put_array(ctx, dict, PDF_NAME(C), 3);
        pdf_array_push_real(ctx, array, component(c.red));
        pdf_array_push_real(ctx, array, component(c.green));
        pdf_array_push_real(ctx, array, component(c.blue));
    });
}

void PdfAnnotationObject::setText(const char *key, const QString &text)
{
    const QByteArray bytes = textBytes(text);
    change(false, [&](fz_context *ctx, pdf_document *, pdf_obj *dict) { pdf_dict_puts_drop(ctx, dict, key, newText(ctx, bytes)); });
}

void PdfAnnotationObject::setContents(const QString &text) { setText("Contents", text); }
void PdfAnnotationObject::setAuthor(const QString &author) { setText("T", author); }
void PdfAnnotationObject::setName(const QString &name) { setText("NM", name); }
void PdfAnnotationObject::setInReplyTo(const QString &text) { setText("IRT", text); }

void PdfAnnotationObject::setModificationDate(const QDateTime &date)
{
    const QByteArray text = pdfDateText(date);
    change(false, [&](fz_context *ctx, pdf_document *, pdf_obj *dict) {
        pdf_dict_put_drop(ctx, dict, PDF_NAME(M), pdf_new_string(ctx, text.constData(), size_t(text.size())));
    });
}

void PdfAnnotationObject::setIconName(const QByteArray &name)
{
    change(true, [&](fz_context *ctx, pdf_document *, pdf_obj *dict) {
        pdf_dict_put_name(ctx, dict, PDF_NAME(Name), name.constData());
    });
}

void PdfAnnotationObject::setBorderWidth(double width)
{
    change(true, [&](fz_context *ctx, pdf_document *, pdf_obj *dict) {
        pdf_obj *bs = pdf_dict_get(ctx, dict, PDF_NAME(BS));
        if (!pdf_is_dict(ctx, bs))
            bs = pdf_dict_put_dict(ctx, dict, PDF_NAME(BS), 1);
        pdf_dict_put_real(ctx, bs, PDF_NAME(W), width);
    });
}

void PdfAnnotationObject::setQuadPoints(const QList<QPointF> &points)
{
    change(true, [&](fz_context *ctx, pdf_document *, pdf_obj *dict) {
        pdf_obj *array = pdf_dict_put_array(ctx, dict, PDF_NAME(QuadPoints), int(points.size() * 2));
        for (const QPointF &p : points) {
            pdf_array_push_real(ctx, array, p.x());
            pdf_array_push_real(ctx, array, p.y());
        }
    });
}

void PdfAnnotationObject::setLine(const QLineF &line)
{
    change(true, [&](fz_context *ctx, pdf_document *, pdf_obj *dict) {
        pdf_obj *array = pdf_dict_put_array(ctx, dict, PDF_NAME(L), 4);
        for (double v : {line.x1(), line.y1(), line.x2(), line.y2()})
            pdf_array_push_real(ctx, array, v);
    });
}

void PdfAnnotationObject::setLineEndings(const QByteArray &start, const QByteArray &end)
{
    change(true, [&](fz_context *ctx, pdf_document *, pdf_obj *dict) {
        pdf_obj *array = pdf_dict_put_array(ctx, dict, PDF_NAME(LE), 2);
        pdf_array_push_name(ctx, array, start.constData());
        pdf_array_push_name(ctx, array, end.constData());
    });
}

void PdfAnnotationObject::setInkList(const QList<QList<QPointF>> &paths)
{
    change(true, [&](fz_context *ctx, pdf_document *doc, pdf_obj *dict) {
        pdf_obj *list = pdf_dict_put_array(ctx, dict, PDF_NAME(InkList), int(paths.size()));
        for (const QList<QPointF> &path : paths) {
            pdf_obj *array = pdf_new_array(ctx, doc, int(path.size() * 2));
            pdf_array_push_drop(ctx, list, array);
            for (const QPointF &p : path) {
                pdf_array_push_real(ctx, array, p.x());
                pdf_array_push_real(ctx, array, p.y());
            }
        }
    });
}

void PdfAnnotationObject::setReplyType(const QByteArray &type)
{
    change(false, [&](fz_context *ctx, pdf_document *, pdf_obj *dict) {
        pdf_dict_puts_drop(ctx, dict, "RT", pdf_new_name(ctx, type.constData()));
    });
}

void PdfAnnotationObject::setFlags(int flags)
{
    change(false, [&](fz_context *ctx, pdf_document *, pdf_obj *dict) { pdf_dict_put_int(ctx, dict, PDF_NAME(F), flags); });
}

void PdfAnnotationObject::setInReplyTo(int objectNumber)
{
    change(false, [&](fz_context *ctx, pdf_document *doc, pdf_obj *dict) {
        pdf_dict_put_drop(ctx, dict, PDF_NAME(IRT), newReference(ctx, doc, objectNumber));
    });
}

void PdfAnnotationObject::setRichText(const std::optional<QString> &text)
{
    const QByteArray bytes = textBytes(text.value_or(QString()));
    change(false, [&](fz_context *ctx, pdf_document *, pdf_obj *dict) {
        if (text)
            pdf_dict_put_drop(ctx, dict, PDF_NAME(RC), newText(ctx, bytes));
        else
            pdf_dict_del(ctx, dict, PDF_NAME(RC));
    });
}

void PdfAnnotationObject::setRaw(const QByteArray &key, const QByteArray &value)
{
    change(true, [&](fz_context *ctx, pdf_document *doc, pdf_obj *dict) {
        pdf_lexbuf lexbuf;
        pdf_lexbuf_init(ctx, &lexbuf, PDF_LEXBUF_SMALL);
        fz_stream *stream = nullptr;
        pdf_obj *parsed = nullptr;
        fz_var(stream);
        fz_var(parsed);
        fz_try(ctx)
        {
            stream = fz_open_memory(ctx, reinterpret_cast<const unsigned char *>(value.constData()), size_t(value.size()));
            parsed = pdf_parse_stm_obj(ctx, doc, stream, &lexbuf);
            pdf_dict_puts(ctx, dict, key.constData(), parsed);
        }
        fz_always(ctx)
        {
            pdf_drop_obj(ctx, parsed);
            fz_drop_stream(ctx, stream);
            pdf_lexbuf_fin(ctx, &lexbuf);
        }
        fz_catch(ctx) fz_rethrow(ctx);
    });
}

void PdfAnnotationObject::remove(const QByteArray &key)
{
    // No redraw: an annotation without an appearance would get one of ours, which reads
    // differently from what its readers draw for it (a line's caption, say).
    change(false, [&](fz_context *ctx, pdf_document *, pdf_obj *dict) { pdf_dict_dels(ctx, dict, key.constData()); });
}

bool PdfAnnotationObject::addTo(const PdfPage &page)
{
    if (page.dictionary().document() != m_core)
        throw PdfFailure{PdfFailure::Kind::badContent, m_number, m_core->path};
    if (this->page() >= 0)
        return false;
    const int index = page.index();
    {
        Lock lock(*m_core);
        guarded({PdfFailure::Kind::badContent, m_number, m_core->path}, [&](fz_context *ctx) {
            pdf_document *doc = m_core->doc.get();
            pdf_obj *pageObj = m_core->pageObject(ctx, index);
            pdf_obj *ref = newReference(ctx, doc, m_number);
            fz_try(ctx)
            {
                pdf_array_push(ctx, ownAnnots(ctx, doc, pageObj), ref);
                pdf_dict_put(ctx, pdf_resolve_indirect(ctx, ref), PDF_NAME(P), pageObj);
            }
            fz_always(ctx) pdf_drop_obj(ctx, ref);
            fz_catch(ctx) fz_rethrow(ctx);
        });
        m_core->annotationPages.emplace(m_number, index);
        m_core->annotationsChanged(index);
    }
    m_core->tellListeners(index);
    return true;
}

int PdfAnnotationObject::detach()
{
    const int index = page();
    if (index < 0)
        return -1;
    {
        Lock lock(*m_core);
        guarded({PdfFailure::Kind::badContent, m_number, m_core->path}, [&](fz_context *ctx) {
            pdf_document *doc = m_core->doc.get();
            pdf_obj *annots = ownAnnots(ctx, doc, m_core->pageObject(ctx, index));
            for (int i = pdf_array_len(ctx, annots) - 1; i >= 0; --i)
                if (pdf_to_num(ctx, pdf_array_get(ctx, annots, i)) == m_number)
                    pdf_array_delete(ctx, annots, i);
            pdf_obj *dict = pdf_load_object(ctx, doc, m_number);
            fz_try(ctx) pdf_dict_del(ctx, dict, PDF_NAME(P));
            fz_always(ctx) pdf_drop_obj(ctx, dict);
            fz_catch(ctx) fz_rethrow(ctx);
            // The object may be on another page as well.
            m_core->annotationPages.erase(m_number);
            if (const int other = firstPageHolding(ctx, *m_core, m_number); other >= 0)
                m_core->annotationPages.emplace(m_number, other);
        });
        m_core->annotationsChanged(index);
    }
    m_core->tellListeners(index);
    return index;
}

void PdfAnnotationObject::setPopup(const PdfAnnotationObject &popup)
{
    const int popupNumber = popup.m_number;
    {
        Lock lock(*m_core);
        guarded({PdfFailure::Kind::badContent, m_number, m_core->path}, [&](fz_context *ctx) {
            pdf_document *doc = m_core->doc.get();
            pdf_obj *self = newReference(ctx, doc, m_number);
            pdf_obj *other = nullptr;
            fz_var(other);
            fz_try(ctx)
            {
                other = newReference(ctx, doc, popupNumber);
                pdf_dict_put(ctx, pdf_resolve_indirect(ctx, self), PDF_NAME(Popup), other);
                pdf_dict_put(ctx, pdf_resolve_indirect(ctx, other), PDF_NAME(Parent), self);
            }
            fz_always(ctx)
            {
                pdf_drop_obj(ctx, other);
                pdf_drop_obj(ctx, self);
            }
            fz_catch(ctx) fz_rethrow(ctx);
        });
    }
    // Both may be on pages; the engine reads popups with their annotations.
    const int here = page(), there = popup.page();
    for (int index : {here, there == here ? -1 : there}) {
        if (index < 0)
            continue;
        {
            Lock lock(*m_core);
            m_core->annotationsChanged(index);
        }
        m_core->tellListeners(index);
    }
}

bool PdfAnnotationObject::isDisplayed() const
{
    Lock lock(*m_core);
    return !m_core->undisplayed.count(m_number);
}

void PdfAnnotationObject::setDisplayed(bool displayed)
{
    {
        Lock lock(*m_core);
        if (displayed == !m_core->undisplayed.count(m_number))
            return;
        if (displayed)
            m_core->undisplayed.erase(m_number);
        else
            m_core->undisplayed.insert(m_number);
    }
    const int index = page();
    if (index < 0)
        return;
    {
        Lock lock(*m_core);
        m_core->annotationsChanged(index);
    }
    m_core->tellListeners(index);
}
