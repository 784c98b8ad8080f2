#include "PdfDrawing.h"

#include "Engine.h"

#include <array>
#include <charconv>
#include <cmath>
#include <mutex>

using namespace PdfEngine;

namespace {

const PdfFailure writeFailed{PdfFailure::Kind::writeFailed, -1, {}};

// Numbers as content streams take them: C locale, at most four decimals, no exponent.
QByteArray number(double v)
{
    if (!std::isfinite(v))
        return "0";
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 4).ptr;
    QByteArray s(buffer, end - buffer);
    if (s.contains('.')) {
        while (s.endsWith('0'))
            s.chop(1);
        if (s.endsWith('.'))
            s.chop(1);
    }
    return s == "-0" ? QByteArray("0") : s;
}

// The WinAnsi code of a character, or -1.
int winAnsi(char32_t u)
{
    if (u < 0x20 || u == 0x7f)
        return -1;
    const int code = fz_windows_1252_from_unicode(int(u));
    return code > 0 ? code : -1;
}

// Helvetica's advance per WinAnsi code, per point of size, from the engine's copy of the font
// (whose metrics are Helvetica's).
const std::array<double, 256> &advances()
{
    static std::array<double, 256> table{};
    static std::once_flag once;
    std::call_once(once, [] {
        fz_font *font = nullptr;
        guarded(writeFailed, [&](fz_context *ctx) {
            font = fz_new_base14_font(ctx, "Helvetica");
            for (int code = 32; code < 256; ++code)
                if (const int u = fz_unicode_from_windows_1252[code])
                    table[size_t(code)] = fz_advance_glyph(ctx, font, fz_encode_character(ctx, font, u), 0);
        });
        fz_drop_font(context(), font);
    });
    return table;
}

QByteArray encoded(const QString &shown)
{
    QByteArray out;
    for (const char32_t u : shown.toUcs4())
        if (const int code = winAnsi(u); code > 0)
            out += char(code);
    return out;
}

QByteArray literal(const QByteArray &bytes)
{
    QByteArray out = "(";
    for (const char c : bytes) {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + ')';
}

} // namespace

struct PdfDrawing::State {
    OwnedDocument doc;
    OwnedObject font;
    bool open = false;
    QRectF mediaBox;
    QByteArray content;
};

PdfDrawing::PdfDrawing() : m(std::make_unique<State>())
{
    guarded(writeFailed, [&](fz_context *ctx) { *m->doc.out() = pdf_create_document(ctx); });
}

PdfDrawing::~PdfDrawing() = default;

void PdfDrawing::beginPage(const QRectF &mediaBox)
{
    if (m->open)
        endPage();
    m->open = true;
    m->mediaBox = mediaBox;
    m->content.clear();
}

void PdfDrawing::concat(const QTransform &t)
{
    m->content += number(t.m11()) + ' ' + number(t.m12()) + ' ' + number(t.m21()) + ' ' + number(t.m22()) + ' ' +
                  number(t.dx()) + ' ' + number(t.dy()) + " cm\n";
}

void PdfDrawing::save() { m->content += "q\n"; }
void PdfDrawing::restore() { m->content += "Q\n"; }
void PdfDrawing::setTextMode(int mode) { m->content += QByteArray::number(mode) + " Tr\n"; }

void PdfDrawing::showText(QPointF origin, const QString &text, double size, double spacing)
{
    m->content += "BT\n/F1 " + number(size) + " Tf\n" + number(spacing) + " Tc\n1 0 0 1 " + number(origin.x()) + ' ' +
                  number(origin.y()) + " Tm\n" + literal(encoded(helveticaShown(text))) + " Tj\nET\n";
}

void PdfDrawing::endPage()
{
    if (!m->open)
        return;
    m->open = false;
    const QRectF box = m->mediaBox.normalized();
    const QByteArray content = m->content;
    guarded(writeFailed, [&](fz_context *ctx) {
        pdf_document *doc = m->doc.get();
        if (!m->font) {
            fz_font *helvetica = fz_new_base14_font(ctx, "Helvetica");
            fz_try(ctx) *m->font.out() = pdf_add_simple_font(ctx, doc, helvetica, PDF_SIMPLE_ENCODING_LATIN);
            fz_always(ctx) fz_drop_font(ctx, helvetica);
            fz_catch(ctx) fz_rethrow(ctx);
        }
        pdf_obj *resources = pdf_new_dict(ctx, doc, 1);
        fz_buffer *contents = nullptr;
        pdf_obj *page = nullptr;
        fz_var(contents);
        fz_var(page);
        fz_try(ctx)
        {
            pdf_obj *fonts = pdf_dict_put_dict(ctx, resources, PDF_NAME(Font), 1);
            pdf_dict_puts(ctx, fonts, "F1", m->font.get());
            contents = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(content.constData()),
                                                      size_t(content.size()));
            const fz_rect media = fz_make_rect(float(box.left()), float(box.top()), float(box.right()), float(box.bottom()));
            page = pdf_add_page(ctx, doc, media, 0, resources, contents);
            pdf_insert_page(ctx, doc, -1, page);
        }
        fz_always(ctx)
        {
            pdf_drop_obj(ctx, page);
            fz_drop_buffer(ctx, contents);
            pdf_drop_obj(ctx, resources);
        }
        fz_catch(ctx) fz_rethrow(ctx);
    });
}

QByteArray PdfDrawing::finish()
{
    endPage();
    OwnedBuffer buffer;
    OwnedOutput output;
    guarded(writeFailed, [&](fz_context *ctx) {
        *buffer.out() = fz_new_buffer(ctx, 16 * 1024);
        *output.out() = fz_new_output_with_buffer(ctx, buffer.get());
        pdf_write_options options = pdf_default_write_options;
        options.do_compress = 1;
        pdf_write_document(ctx, m->doc.get(), output.get(), &options);
        fz_close_output(ctx, output.get());
    });
    m->font.reset();
    m->doc.reset();
    return bytesOf(buffer.get());
}

QString PdfDrawing::helveticaShown(const QString &text)
{
    QString out;
    for (const char32_t u : text.toUcs4()) {
        if (winAnsi(u) > 0) {
            out += QString::fromUcs4(&u, 1);
            continue;
        }
        const QString parts = QString::fromUcs4(&u, 1).normalized(QString::NormalizationForm_KD);
        for (const char32_t p : parts.toUcs4())
            if (winAnsi(p) > 0)
                out += QString::fromUcs4(&p, 1);
    }
    return out;
}

double PdfDrawing::helveticaWidth(const QString &text, double size)
{
    const auto &table = advances();
    double width = 0;
    for (const char c : encoded(helveticaShown(text)))
        width += table[static_cast<unsigned char>(c)];
    return width * size;
}
