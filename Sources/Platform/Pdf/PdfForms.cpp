#include "PdfForms.h"

#include "PageCore.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

using namespace PdfEngine;

namespace {

pdf_annot *findWidget(fz_context *ctx, PageCore &core, int number)
{
    pdf_page *page = reinterpret_cast<pdf_page *>(core.loaded(ctx));
    for (pdf_annot *w = pdf_first_widget(ctx, page); w; w = pdf_next_widget(ctx, w))
        if (pdf_to_num(ctx, pdf_annot_obj(ctx, w)) == number)
            return w;
    return nullptr;
}

PdfWidget::Type typeOf(int type)
{
    switch (type) {
    case PDF_WIDGET_TYPE_BUTTON: return PdfWidget::Type::pushButton;
    case PDF_WIDGET_TYPE_CHECKBOX: return PdfWidget::Type::checkBox;
    case PDF_WIDGET_TYPE_RADIOBUTTON: return PdfWidget::Type::radioButton;
    case PDF_WIDGET_TYPE_TEXT: return PdfWidget::Type::text;
    case PDF_WIDGET_TYPE_COMBOBOX: return PdfWidget::Type::comboBox;
    case PDF_WIDGET_TYPE_LISTBOX: return PdfWidget::Type::listBox;
    case PDF_WIDGET_TYPE_SIGNATURE: return PdfWidget::Type::signature;
    default: return PdfWidget::Type::unknown;
    }
}

std::shared_ptr<PageCore> coreOf(const PdfPage &page)
{
    return PageCore::load(page.dictionary().document(), page.index());
}

// Makes the appearances of every loaded page again and drops the drawings that changed.
QList<int> refreshPages(DocumentCore &document)
{
    std::vector<std::shared_ptr<PageCore>> loaded;
    for (auto &[index, weak] : document.pages)
        if (std::shared_ptr<PageCore> core = weak.lock())
            loaded.push_back(std::move(core));
    QList<int> changed;
    for (const std::shared_ptr<PageCore> &core : loaded) {
        int updated = 0;
        // A page dropped by an annotation change gets fresh appearances when it is loaded again.
        pdf_page *page = reinterpret_cast<pdf_page *>(core->page.get());
        if (!page) {
            changed.append(core->index);
            continue;
        }
        guarded({PdfFailure::Kind::badContent, core->index, document.path},
                [&](fz_context *ctx) { updated = withinPageCeiling(ctx, [&] { return pdf_update_page(ctx, page); }); });
        if (updated) {
            core->annotations.reset();
            changed.append(core->index);
        }
    }
    return changed;
}

// The pages that show a widget of the field that `widget` belongs to, loaded or not: the field is
// the nearest of the widget and its ancestors that has a name, and its widgets are its leaves.
// (Bounded walks: a damaged file may link its fields in a circle.)
QList<int> pagesShowingField(DocumentCore &document, pdf_obj *widget)
{
    constexpr int most = 100000;
    std::set<int> widgets;
    std::vector<pdf_obj *> pending;
    pending.reserve(64);
    std::vector<char> shows;
    guarded({PdfFailure::Kind::badContent, -1, document.path}, [&](fz_context *ctx) {
        pdf_obj *field = widget;
        for (int up = 0; up < 64 && !pdf_dict_get(ctx, field, PDF_NAME(T)); ++up) {
            pdf_obj *parent = pdf_dict_get(ctx, field, PDF_NAME(Parent));
            if (!pdf_is_dict(ctx, parent))
                break;
            field = parent;
        }
        pending.push_back(field);
        for (int walked = 0; !pending.empty() && walked < most; ++walked) {
            pdf_obj *node = pending.back();
            pending.pop_back();
            pdf_obj *kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
            const int n = pdf_array_len(ctx, kids);
            if (n == 0 && !widgets.insert(pdf_to_num(ctx, node)).second)
                continue;
            for (int k = 0; k < n; ++k)
                pending.push_back(pdf_array_get(ctx, kids, k));
        }
        const int count = pdf_count_pages(ctx, document.doc.get());
        shows.assign(size_t(std::max(count, 0)), 0);
        for (int i = 0; i < count; ++i) {
            pdf_obj *annots = pdf_dict_get(ctx, document.pageObject(ctx, i), PDF_NAME(Annots));
            for (int k = 0, n = pdf_array_len(ctx, annots); k < n && !shows[size_t(i)]; ++k)
                shows[size_t(i)] = widgets.count(pdf_to_num(ctx, pdf_array_get(ctx, annots, k))) > 0;
        }
    });
    QList<int> pages;
    for (size_t i = 0; i < shows.size(); ++i)
        if (shows[i])
            pages.append(int(i));
    return pages;
}

// After a change of `widget`'s field: the loaded pages drawn anew and the pages showing the field.
QList<int> redrawnPages(DocumentCore &document, pdf_obj *widget)
{
    QList<int> pages = refreshPages(document) + pagesShowingField(document, widget);
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    return pages;
}

// Runs `change` on the widget (false: nothing changed) and refreshes the pages after a change.
template <class Change>
QList<int> edit(const PdfPage &page, int widget, Change &&change)
{
    const std::shared_ptr<PageCore> core = coreOf(page);
    Lock lock(*core->document);
    bool done = false;
    pdf_obj *changed = nullptr;
    guarded({PdfFailure::Kind::badContent, widget, core->document->path}, [&](fz_context *ctx) {
        pdf_annot *w = findWidget(ctx, *core, widget);
        if (w && !pdf_widget_is_readonly(ctx, w))
            done = change(ctx, w);
        if (done)
            changed = pdf_annot_obj(ctx, w);
    });
    if (!done)
        return {};
    return redrawnPages(*core->document, changed);
}

} // namespace

namespace PdfForms {

std::optional<PdfFieldInfo> field(const PdfPage &page, int widget)
{
    const std::shared_ptr<PageCore> core = coreOf(page);
    Lock lock(*core->document);
    const PdfFailure failure{PdfFailure::Kind::badContent, widget, core->document->path};
    pdf_annot *w = nullptr;
    pdf_obj *obj = nullptr;
    int type = 0, flags = 0, readOnly = 0, maxLength = 0, count = 0;
    const char *value = nullptr;
    guarded(failure, [&](fz_context *ctx) {
        w = findWidget(ctx, *core, widget);
        if (!w)
            return;
        obj = pdf_annot_obj(ctx, w);
        type = pdf_widget_type(ctx, w);
        flags = pdf_field_flags(ctx, obj);
        readOnly = pdf_widget_is_readonly(ctx, w);
        value = pdf_field_value(ctx, obj);
        if (type == PDF_WIDGET_TYPE_TEXT)
            maxLength = pdf_text_widget_max_len(ctx, w);
        if (type == PDF_WIDGET_TYPE_COMBOBOX || type == PDF_WIDGET_TYPE_LISTBOX)
            count = pdf_choice_field_option_count(ctx, obj);
    });
    if (!w)
        return std::nullopt;
    // The engine's strings live in the document, which the lock keeps unchanged while they are read.
    std::vector<const char *> options(size_t(std::max(count, 0)), nullptr);
    guarded(failure, [&](fz_context *ctx) {
        for (int i = 0; i < count; ++i)
            options[size_t(i)] = pdf_choice_field_option(ctx, obj, 0, i);
    });
    PdfFieldInfo info;
    info.type = typeOf(type);
    info.value = QString::fromUtf8(value ? value : "");
    info.readOnly = readOnly;
    info.multiline = type == PDF_WIDGET_TYPE_TEXT && (flags & PDF_TX_FIELD_IS_MULTILINE);
    info.maxLength = maxLength;
    info.comb = type == PDF_WIDGET_TYPE_TEXT && (flags & PDF_TX_FIELD_IS_COMB);
    info.editableChoice = type == PDF_WIDGET_TYPE_COMBOBOX && (flags & PDF_CH_FIELD_IS_EDIT);
    for (const char *option : options)
        info.choices.append(QString::fromUtf8(option ? option : ""));
    return info;
}

QList<int> setValue(const PdfPage &page, int widget, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    return edit(page, widget, [&](fz_context *ctx, pdf_annot *w) {
        const int type = pdf_widget_type(ctx, w);
        const char *old = pdf_field_value(ctx, pdf_annot_obj(ctx, w));
        if (old && std::strcmp(old, utf8.constData()) == 0)
            return false;
        if (type == PDF_WIDGET_TYPE_TEXT)
            return pdf_set_text_field_value(ctx, w, utf8.constData()) != 0;
        if (type == PDF_WIDGET_TYPE_COMBOBOX || type == PDF_WIDGET_TYPE_LISTBOX)
            return pdf_set_choice_field_value(ctx, w, utf8.constData()) != 0;
        return false;
    });
}

QList<int> redraw(const PdfPage &page, int widget)
{
    const std::shared_ptr<PageCore> core = coreOf(page);
    Lock lock(*core->document);
    pdf_obj *obj = nullptr;
    guarded({PdfFailure::Kind::badContent, widget, core->document->path}, [&](fz_context *ctx) {
        if (pdf_annot *w = findWidget(ctx, *core, widget)) {
            pdf_dirty_annot(ctx, w);
            obj = pdf_annot_obj(ctx, w);
        }
    });
    if (!obj)
        return {};
    return redrawnPages(*core->document, obj);
}

QList<int> toggle(const PdfPage &page, int widget)
{
    return edit(page, widget, [](fz_context *ctx, pdf_annot *w) {
        const int type = pdf_widget_type(ctx, w);
        if (type != PDF_WIDGET_TYPE_CHECKBOX && type != PDF_WIDGET_TYPE_RADIOBUTTON)
            return false;
        return pdf_toggle_widget(ctx, w) != 0;
    });
}

} // namespace PdfForms
