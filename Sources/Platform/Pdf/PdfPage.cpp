#include "PdfPage.h"

#include "PageCore.h"
#include "PdfAnnotationAppearance.h"
#include "PdfTextAccents.h"
#include "PdfTextBound.h"

#include <algorithm>
#include <QHash>
#include <cmath>
#include <vector>

using namespace PdfEngine;

namespace PdfEngine {

namespace {

QRectF userRect(fz_rect r) { return QRectF(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0); }

} // namespace

PageCore::~PageCore()
{
    Lock lock(*document);
    annotations.reset();
    contents.reset();
    page.reset();
    dictionary = PdfObject();
}

std::shared_ptr<PageCore> PageCore::load(const std::shared_ptr<DocumentCore> &document, int index)
{
    Lock lock(*document);
    if (auto cached = document->pages[index].lock())
        return cached;
    auto core = std::make_shared<PageCore>();
    core->document = document;
    core->index = index;
    PageBoxes boxes;
    pdf_obj *pageObj = nullptr;
    guarded({PdfFailure::Kind::damaged, index, document->path},
            [&](fz_context *ctx) { pageObj = pdf_keep_obj(ctx, document->pageObject(ctx, index)); });
    core->dictionary = PdfObject(document, pageObj);
    drawWholeQuadrilaterals(*document, core->dictionary);
    guarded({PdfFailure::Kind::damaged, index, document->path}, [&](fz_context *ctx) {
        *core->page.out() = document->loadPage(ctx, index);
        pdf_page *page = reinterpret_cast<pdf_page *>(core->page.get());
        boxes = PageBoxes::read(ctx, page->obj);
        pdf_page_transform(ctx, page, &core->bounds, &core->ctm);
        core->bounds = fz_transform_rect(core->bounds, core->ctm);
    });
    core->geometry = boxes.geometry();
    document->pages[index] = core;
    return core;
}

PageBoxes PageBoxes::read(fz_context *ctx, pdf_obj *page)
{
    PageBoxes boxes;
    boxes.media = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(MediaBox)));
    if (fz_is_empty_rect(boxes.media))
        boxes.media = fz_make_rect(0, 0, 612, 792);
    const fz_rect crop = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(CropBox)));
    boxes.crop = fz_is_empty_rect(crop) ? boxes.media : fz_intersect_rect(crop, boxes.media);
    if (fz_is_empty_rect(boxes.crop))
        boxes.crop = boxes.media;
    boxes.rotate = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(Rotate)));
    return boxes;
}

PdfPageGeometry PageBoxes::geometry() const { return PdfPageGeometry(userRect(media), userRect(crop), rotate); }

fz_page *PageCore::loaded(fz_context *ctx)
{
    if (!page)
        *page.out() = document->loadPage(ctx, index);
    return page.get();
}

DocumentCore::~DocumentCore()
{
    UsingEngine use(engine);
    grafts.reset();
    if (doc)
        pageTreeChanging(context());
    doc.reset();
}

void DocumentCore::annotationsChanged(int index)
{
    const auto it = pages.find(index);
    std::shared_ptr<PageCore> core = it == pages.end() ? nullptr : it->second.lock();
    if (!core)
        return;
    core->annotations.reset();
    // The engine keeps its own list of a loaded page's annotations and never reads /Annots
    // again: the page is loaded anew when next used (loading makes the appearances of every
    // annotation without one, so a run of changes must not pay it for each).
    core->page.reset();
}

void DocumentCore::tellListeners(int index)
{
    decltype(listeners) copy;
    {
        Lock lock(*this);
        copy = listeners;
    }
    for (const auto &[id, listener] : copy)
        listener(index);
}

} // namespace PdfEngine

// Fills a PdfPageText from the engine's structured text.
class PdfTextBuilder {
public:
    PdfPageText text;

    void add(fz_context *ctx, fz_stext_page *stext, fz_matrix toUser)
    {
        reserve(stext);
        bool firstLine = true;
        for (fz_stext_block *block = stext->first_block; block; block = block->next) {
            if (block->type != FZ_STEXT_BLOCK_TEXT)
                continue;
            for (fz_stext_line *line = block->u.t.first_line; line; line = line->next) {
                if (!line->first_char)
                    continue;
                if (!firstLine) {
                    text.m_string.append(QLatin1Char('\n'));
                    text.m_bounds.append(QRectF());
                }
                firstLine = false;
                PdfTextLine textLine;
                textLine.direction = direction(line->dir, toUser);
                textLine.range.start = int(text.m_string.size());
                m_glyphs.clear();
                for (fz_stext_char *ch = line->first_char; ch; ch = ch->next)
                    m_glyphs.push_back(glyph(ch, line->dir, toUser));
                composeAccents(m_glyphs);
                for (const PdfGlyph &g : m_glyphs)
                    addCharacter(ctx, g, textLine.bounds);
                textLine.range.length = int(text.m_string.size()) - textLine.range.start;
                text.m_lines.append(textLine);
            }
        }
    }

private:
    std::vector<PdfGlyph> m_glyphs;
    fz_font *m_lastFont = nullptr;
    float m_lastSize = -1;
    int m_lastEnd = -1;
    // A page switches fonts often and uses few: each name is made once and then shared.
    QHash<fz_font *, QString> m_fontNames;

    // Room for every character at once (surrogate pairs aside), so the lists are not regrown.
    void reserve(fz_stext_page *stext)
    {
        qsizetype n = 0;
        for (fz_stext_block *block = stext->first_block; block; block = block->next)
            if (block->type == FZ_STEXT_BLOCK_TEXT)
                for (fz_stext_line *line = block->u.t.first_line; line; line = line->next)
                    for (fz_stext_char *ch = line->first_char; ch; ch = ch->next, ++n) {
                    }
        text.m_string.reserve(n);
        text.m_bounds.reserve(n);
    }

    const QString &fontName(fz_context *ctx, fz_font *font)
    {
        auto known = m_fontNames.constFind(font);
        if (known == m_fontNames.constEnd())
            known = m_fontNames.insert(font, QString::fromUtf8(fz_font_name(ctx, font)));
        return *known;
    }

    static QPointF direction(fz_point dir, fz_matrix toUser)
    {
        const fz_point d = fz_transform_vector(dir, toUser);
        const double length = std::hypot(double(d.x), double(d.y));
        return length > 0 ? QPointF(d.x / length, d.y / length) : QPointF(1, 0);
    }

    static PdfGlyph glyph(fz_stext_char *ch, fz_point dir, fz_matrix toUser)
    {
        PdfGlyph g;
        g.c = char32_t(ch->c);
        if (g.c > 0x10FFFF || (g.c >= 0xD800 && g.c <= 0xDFFF))
            g.c = 0xFFFD;
        const fz_rect r = fz_rect_from_quad(fz_transform_quad(ch->quad, toUser));
        g.bounds = QRectF(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
        const fz_quad &q = ch->quad;
        const auto along = [&](fz_point p) { return double(p.x) * dir.x + double(p.y) * dir.y; };
        g.from = std::min({along(q.ul), along(q.ur), along(q.ll), along(q.lr)});
        g.to = std::max({along(q.ul), along(q.ur), along(q.ll), along(q.lr)});
        g.font = ch->font;
        g.size = ch->size;
        return g;
    }

    void addCharacter(fz_context *ctx, const PdfGlyph &g, QRectF &lineBounds)
    {
        const int start = int(text.m_string.size());
        const char32_t c = g.c;
        if (QChar::requiresSurrogates(c)) {
            text.m_string.append(QChar(QChar::highSurrogate(c)));
            text.m_string.append(QChar(QChar::lowSurrogate(c)));
            text.m_bounds.append(g.bounds);
        } else {
            text.m_string.append(QChar(char16_t(c)));
        }
        text.m_bounds.append(g.bounds);
        lineBounds = lineBounds.isNull() ? g.bounds : lineBounds.united(g.bounds);

        const int end = int(text.m_string.size());
        if (g.font == m_lastFont && g.size == m_lastSize && m_lastEnd == start && !text.m_fonts.isEmpty()) {
            text.m_fonts.last().range.length = end - text.m_fonts.last().range.start;
        } else {
            text.m_fonts.append({{start, end - start}, fontName(ctx, g.font), g.size});
            m_lastFont = g.font;
            m_lastSize = g.size;
        }
        m_lastEnd = end;
    }
};

PdfPage::PdfPage(std::shared_ptr<PageCore> core) : m_core(std::move(core)) {}

int PdfPage::index() const { return m_core->index; }

PdfPageGeometry PdfPage::geometry() const { return m_core->geometry; }

PdfObject PdfPage::dictionary() const { return m_core->dictionary; }

void PdfPage::setRotation(int degrees) const
{
    const int rotate = ((degrees / 90 * 90) % 360 + 360) % 360;
    DocumentCore &document = *m_core->document;
    Lock lock(document);
    pdf_obj *page = m_core->dictionary.handle();
    guarded({PdfFailure::Kind::badContent, m_core->index, document.path}, [&](fz_context *ctx) {
        pdf_dict_put_int(ctx, page, PDF_NAME(Rotate), rotate);
    });
    // Geometry, text and drawing all follow the rotation: the next handle loads the page anew.
    document.pages.erase(m_core->index);
}

PdfPageText PdfPage::text() const
{
    Lock lock(*m_core->document);
    if (!m_core->text) {
        OwnedStextPage stext;
        guarded({PdfFailure::Kind::badContent, m_core->index, m_core->document->path}, [&](fz_context *ctx) {
            fz_stext_options options{};
            options.flags = FZ_STEXT_PRESERVE_LIGATURES | FZ_STEXT_PRESERVE_WHITESPACE;
            *stext.out() = boundedStext(ctx, m_core->loaded(ctx), options, maxCharacters);
        });
        if (!stext)
            throw PdfFailure{PdfFailure::Kind::tooMuchText, m_core->index, m_core->document->path};
        PdfTextBuilder builder;
        builder.add(context(), stext.get(), fz_invert_matrix(m_core->ctm));
        m_core->text = std::move(builder.text);
    }
    return *m_core->text;
}

QRectF PdfPage::renderedRegion(const PdfRenderOptions &options) const
{
    const fz_rect b = m_core->bounds;
    return options.region.isEmpty() ? QRectF(b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0) : options.region;
}

QSize PdfPage::renderedSize(const PdfRenderOptions &options) const
{
    const QRectF region = renderedRegion(options);
    return {int(std::round(region.width() * options.scale)), int(std::round(region.height() * options.scale))};
}
