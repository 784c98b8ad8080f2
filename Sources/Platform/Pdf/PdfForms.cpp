#include "PdfForms.h"

#include "PageCore.h"

#include <cstring>
#include <vector>

using namespace PdfEngine;

namespace {

pdf_annot *findWidget(fz_context *ctx, PageCore &core, int number)
{
    pdf_page *page = reinterpret_cast<pdf_page *>(core.page.get());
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
        pdf_page *page = reinterpret_cast<pdf_page *>(core->page.get());
        guarded({PdfFailure::Kind::badContent, core->index, document.path},
                [&](fz_context *ctx) { updated = pdf_update_page(ctx, page); });
        if (updated) {
            core->annotations.reset();
            changed.append(core->index);
        }
    }
    return changed;
}

// Runs `change` on the widget (false: nothing changed) and refreshes the pages after a change.
template <class Change>
QList<int> edit(const PdfPage &page, int widget, Change &&change)
{
    const std::shared_ptr<PageCore> core = coreOf(page);
    Lock lock(core->document->mutex);
    bool done = false;
    guarded({PdfFailure::Kind::badContent, widget, core->document->path}, [&](fz_context *ctx) {
        pdf_annot *w = findWidget(ctx, *core, widget);
        if (w && !pdf_widget_is_readonly(ctx, w))
            done = change(ctx, w);
    });
    return done ? refreshPages(*core->document) : QList<int>();
}

} // namespace

namespace PdfForms {

std::optional<PdfFieldInfo> field(const PdfPage &page, int widget)
{
    const std::shared_ptr<PageCore> core = coreOf(page);
    Lock lock(core->document->mutex);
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
