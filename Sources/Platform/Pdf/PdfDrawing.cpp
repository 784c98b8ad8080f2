#include "PdfDrawing.h"

#include "Engine.h"

#include <QHash>
#include <QList>

#include <array>
#include <charconv>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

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

bool isControl(char32_t u) { return u < 0x20 || (u >= 0x7f && u < 0xa0); }

// A character's advance per point of size (see textWidth).
double advance(char32_t u)
{
    const auto &table = advances();
    if (const int code = winAnsi(u); code > 0)
        return table[size_t(code)];
    double width = 0;
    bool decomposed = false;
    for (const char32_t part : QString::fromUcs4(&u, 1).normalized(QString::NormalizationForm_KD).toUcs4()) {
        if (const int code = winAnsi(part); code > 0) {
            width += table[size_t(code)];
            decomposed = true;
        }
    }
    return decomposed ? width : table['n'];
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

QByteArray hex16(uint value)
{
    return QByteArray::number(value, 16).toUpper().rightJustified(4, '0');
}

// The composite font's name; no font program goes with it, as its text is never drawn visibly.
constexpr const char *compositeName = "LorewickText";

// The ToUnicode map of the composite font: character identifier n + 1 is characters[n].
QByteArray toUnicode(const std::vector<char32_t> &characters)
{
    QByteArray map = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                     "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                     "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // A map section holds at most 100 entries.
    for (size_t from = 0; from < characters.size(); from += 100) {
        const size_t to = std::min(characters.size(), from + 100);
        map += QByteArray::number(qulonglong(to - from)) + " beginbfchar\n";
        for (size_t i = from; i < to; ++i) {
            QByteArray utf16;
            for (const QChar unit : QString::fromUcs4(&characters[i], 1))
                utf16 += hex16(unit.unicode());
            map += '<' + hex16(uint(i + 1)) + "> <" + utf16 + ">\n";
        }
        map += "endbfchar\n";
    }
    return map + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

} // namespace

struct PdfDrawing::State {
    OwnedDocument doc;
    OwnedObject font;      // Helvetica
    OwnedObject composite; // made when first used, filled in by finish()
    // The composite font's characters: identifier n + 1 is characters[n].
    std::vector<char32_t> characters;
    QHash<char32_t, uint> identifiers;
    bool open = false;
    bool compositeOnPage = false;
    QRectF mediaBox;
    QByteArray content;
    // The images drawn on the open page, named Im1, Im2 … in order.
    std::vector<OwnedObject> images;

    // The composite font's identifier of a character; 0 when the font is full.
    uint identifier(char32_t u)
    {
        if (const auto it = identifiers.constFind(u); it != identifiers.cend())
            return *it;
        if (characters.size() >= 0xfffe)
            return 0;
        characters.push_back(u);
        return identifiers[u] = uint(characters.size());
    }

    void makeComposite(fz_context *ctx);
};

// Fills in the Type0 font: its descendant with the widths, the descriptor and the ToUnicode map.
void PdfDrawing::State::makeComposite(fz_context *ctx)
{
    pdf_document *d = doc.get();
    pdf_obj *type0 = composite.get();
    pdf_dict_put(ctx, type0, PDF_NAME(Type), PDF_NAME(Font));
    pdf_dict_put(ctx, type0, PDF_NAME(Subtype), PDF_NAME(Type0));
    pdf_dict_put_name(ctx, type0, PDF_NAME(BaseFont), compositeName);
    pdf_dict_put(ctx, type0, PDF_NAME(Encoding), PDF_NAME(Identity_H));

    pdf_obj *descriptor = pdf_add_new_dict(ctx, d, 9);
    pdf_obj *descendant = nullptr;
    fz_buffer *map = nullptr;
    fz_var(descendant);
    fz_var(map);
    fz_try(ctx)
    {
        pdf_dict_put(ctx, descriptor, PDF_NAME(Type), PDF_NAME(FontDescriptor));
        pdf_dict_put_name(ctx, descriptor, PDF_NAME(FontName), compositeName);
        pdf_dict_put_int(ctx, descriptor, PDF_NAME(Flags), 32); // nonsymbolic
        pdf_obj *bbox = pdf_dict_put_array(ctx, descriptor, PDF_NAME(FontBBox), 4);
        for (const int v : {-166, -225, 1000, 931})
            pdf_array_push_int(ctx, bbox, v);
        pdf_dict_put_int(ctx, descriptor, PDF_NAME(ItalicAngle), 0);
        pdf_dict_put_int(ctx, descriptor, PDF_NAME(Ascent), int(std::lround(helveticaAscent * 1000)));
        pdf_dict_put_int(ctx, descriptor, PDF_NAME(Descent), -int(std::lround(helveticaDescent * 1000)));
        pdf_dict_put_int(ctx, descriptor, PDF_NAME(CapHeight), int(std::lround(helveticaAscent * 1000)));
        pdf_dict_put_int(ctx, descriptor, PDF_NAME(StemV), 88);

        descendant = pdf_add_new_dict(ctx, d, 8);
        pdf_dict_put(ctx, descendant, PDF_NAME(Type), PDF_NAME(Font));
        pdf_dict_put(ctx, descendant, PDF_NAME(Subtype), PDF_NAME(CIDFontType2));
        pdf_dict_put_name(ctx, descendant, PDF_NAME(BaseFont), compositeName);
        pdf_obj *system = pdf_dict_put_dict(ctx, descendant, PDF_NAME(CIDSystemInfo), 3);
        pdf_dict_put_string(ctx, system, PDF_NAME(Registry), "Adobe", 5);
        pdf_dict_put_string(ctx, system, PDF_NAME(Ordering), "Identity", 8);
        pdf_dict_put_int(ctx, system, PDF_NAME(Supplement), 0);
        pdf_dict_put(ctx, descendant, PDF_NAME(FontDescriptor), descriptor);
        pdf_dict_put(ctx, descendant, PDF_NAME(CIDToGIDMap), PDF_NAME(Identity));
        pdf_dict_put_int(ctx, descendant, PDF_NAME(DW), int(std::lround(advance(U'n') * 1000)));
        pdf_obj *widths = pdf_dict_put_array(ctx, descendant, PDF_NAME(W), 2);
        pdf_array_push_int(ctx, widths, 1);
        pdf_obj *each = pdf_array_push_array(ctx, widths, int(characters.size()));
        for (const char32_t u : characters)
            pdf_array_push_real(ctx, each, advance(u) * 1000);
        pdf_array_push(ctx, pdf_dict_put_array(ctx, type0, PDF_NAME(DescendantFonts), 1), descendant);

        const QByteArray unicode = toUnicode(characters);
        map = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(unicode.constData()),
                                             size_t(unicode.size()));
        pdf_dict_put_drop(ctx, type0, PDF_NAME(ToUnicode), pdf_add_stream(ctx, d, map, nullptr, 0));
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, map);
        pdf_drop_obj(ctx, descendant);
        pdf_drop_obj(ctx, descriptor);
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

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
    m->images.clear();
}

void PdfDrawing::drawJpeg(const QRectF &rect, const QByteArray &jpeg)
{
    OwnedObject image;
    guarded(writeFailed, [&](fz_context *ctx) {
        fz_buffer *bytes = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(jpeg.constData()),
                                                          size_t(jpeg.size()));
        fz_image *picture = nullptr;
        fz_var(picture);
        fz_try(ctx)
        {
            picture = fz_new_image_from_buffer(ctx, bytes);
            fz_compressed_buffer *stored = fz_compressed_image_buffer(ctx, picture);
            if (!stored || stored->params.type != FZ_IMAGE_JPEG)
                fz_throw(ctx, FZ_ERROR_GENERIC, "not a JPEG");
            *image.out() = pdf_add_image(ctx, m->doc.get(), picture);
        }
        fz_always(ctx)
        {
            fz_drop_image(ctx, picture);
            fz_drop_buffer(ctx, bytes);
        }
        fz_catch(ctx) fz_rethrow(ctx);
    });
    m->images.push_back(std::move(image));
    const QRectF r = rect.normalized();
    m->content += "q\n" + number(r.width()) + " 0 0 " + number(r.height()) + ' ' + number(r.x()) + ' ' + number(r.y()) +
                  " cm\n/Im" + QByteArray::number(qulonglong(m->images.size())) + " Do\nQ\n";
}

void PdfDrawing::concat(const PdfMatrix &t)
{
    m->content += number(t.a) + ' ' + number(t.b) + ' ' + number(t.c) + ' ' + number(t.d) + ' ' + number(t.e) + ' ' +
                  number(t.f) + " cm\n";
}

void PdfDrawing::save() { m->content += "q\n"; }
void PdfDrawing::restore() { m->content += "Q\n"; }
void PdfDrawing::setTextMode(int mode) { m->content += QByteArray::number(mode) + " Tr\n"; }

void PdfDrawing::showText(QPointF origin, const QString &text, double size, double spacing)
{
    // Runs of WinAnsi characters in Helvetica, the others in the composite font.
    QList<std::pair<bool, QByteArray>> runs; // (composite, the run's string operand)
    for (const char32_t u : shownText(text).toUcs4()) {
        const int code = winAnsi(u);
        const bool composite = code <= 0;
        const uint identifier = composite ? m->identifier(u) : 0;
        if (composite && identifier == 0)
            continue;
        if (runs.isEmpty() || runs.last().first != composite)
            runs.append({composite, QByteArray()});
        if (composite)
            runs.last().second += hex16(identifier);
        else
            runs.last().second += char(code);
    }
    if (runs.isEmpty())
        runs.append({false, QByteArray()});
    m->content += "BT\n";
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const auto &[composite, string] = runs[i];
        m->content += QByteArray(composite ? "/F2 " : "/F1 ") + number(size) + " Tf\n";
        if (i == 0)
            m->content += number(spacing) + " Tc\n1 0 0 1 " + number(origin.x()) + ' ' + number(origin.y()) + " Tm\n";
        m->content += (composite ? '<' + string + '>' : literal(string)) + " Tj\n";
        m->compositeOnPage = m->compositeOnPage || composite;
    }
    m->content += "ET\n";
}

void PdfDrawing::endPage()
{
    if (!m->open)
        return;
    m->open = false;
    const QRectF box = m->mediaBox.normalized();
    const QByteArray content = m->content;
    const bool compositeOnPage = std::exchange(m->compositeOnPage, false);
    const std::vector<OwnedObject> images = std::exchange(m->images, {});
    QList<QByteArray> names;
    for (size_t i = 0; i < images.size(); ++i)
        names.append("Im" + QByteArray::number(qulonglong(i + 1)));
    guarded(writeFailed, [&](fz_context *ctx) {
        pdf_document *doc = m->doc.get();
        if (!m->font) {
            fz_font *helvetica = fz_new_base14_font(ctx, "Helvetica");
            fz_try(ctx) *m->font.out() = pdf_add_simple_font(ctx, doc, helvetica, PDF_SIMPLE_ENCODING_LATIN);
            fz_always(ctx) fz_drop_font(ctx, helvetica);
            fz_catch(ctx) fz_rethrow(ctx);
        }
        if (compositeOnPage && !m->composite)
            *m->composite.out() = pdf_add_new_dict(ctx, doc, 5);
        pdf_obj *resources = pdf_new_dict(ctx, doc, 1);
        fz_buffer *contents = nullptr;
        pdf_obj *page = nullptr;
        fz_var(contents);
        fz_var(page);
        fz_try(ctx)
        {
            pdf_obj *fonts = pdf_dict_put_dict(ctx, resources, PDF_NAME(Font), 2);
            pdf_dict_puts(ctx, fonts, "F1", m->font.get());
            if (compositeOnPage)
                pdf_dict_puts(ctx, fonts, "F2", m->composite.get());
            if (!images.empty()) {
                pdf_obj *xobjects = pdf_dict_put_dict(ctx, resources, PDF_NAME(XObject), int(images.size()));
                for (size_t i = 0; i < images.size(); ++i)
                    pdf_dict_puts(ctx, xobjects, names[i].constData(), images[i].get());
            }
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
        if (m->composite)
            m->makeComposite(ctx);
        *output.out() = fz_new_output_with_buffer(ctx, buffer.get());
        pdf_write_options options = pdf_default_write_options;
        options.do_compress = 1;
        pdf_write_document(ctx, m->doc.get(), output.get(), &options);
        fz_close_output(ctx, output.get());
    });
    m->font.reset();
    m->composite.reset();
    m->doc.reset();
    return bytesOf(buffer.get());
}

QString PdfDrawing::shownText(const QString &text)
{
    QString out;
    for (const char32_t u : text.toUcs4())
        if (!isControl(u))
            out += QString::fromUcs4(&u, 1);
    return out;
}

double PdfDrawing::textWidth(const QString &text, double size)
{
    double width = 0;
    for (const char32_t u : shownText(text).toUcs4())
        width += advance(u);
    return width * size;
}
