// The write side of the saver: list boxes to draw anew, the engine's whole-file save, and the
// button states the form repair puts back.
#include "AnnotationSaverSteps.h"
#include "SaverFiles.h"

#include <Pdf/PdfDocument.h>
#include <Pdf/PdfForms.h>
#include <TavixPDF/LightAppearance.h>

namespace AnnotationSaver {
namespace {

// A list box reduced to what can be compared between two readings of a document. page, rect and
// value serve to match it; number is only carried along as the result.
struct ListBox {
    int number;
    int page;
    QRectF rect;
    QString value;
};

// Every widget with the page it is on; only pages that hold a widget are loaded.
QList<std::pair<PdfPage, PdfWidget>> widgetsOf(const PdfDocument &document)
{
    // The page travels with its widget because a redraw needs both. Pairs come in page order, and
    // within a page in the order the page reports its widgets.
    QList<std::pair<PdfPage, PdfWidget>> widgets;
    for (int i = 0, n = document.pageCount(); i < n; ++i) {
        const QList<PdfObject> annotations = annotationsOf(document, i);
        // Checking the raw annotation dictionaries first spares loading a page that has no widget
        // at all.
        if (std::none_of(annotations.begin(), annotations.end(), [](const PdfObject &a) { return a.value("Subtype").name() == "Widget"; }))
            continue;
        const PdfPage page = document.page(i);
        for (const PdfWidget &w : page.widgets())
            widgets.append({page, w});
    }
    return widgets;
}

QList<ListBox> listBoxes(const PdfDocument &document)
{
    QList<ListBox> boxes;
    for (const auto &[page, w] : widgetsOf(document))
        if (w.type == PdfWidget::Type::listBox)
            boxes.append({w.objectNumber, page.index(), w.rect, w.value});
    return boxes;
}

bool isButton(PdfWidget::Type type)
{
    return type == PdfWidget::Type::pushButton || type == PdfWidget::Type::checkBox || type == PdfWidget::Type::radioButton;
}

} // namespace

// Object numbers of the list boxes that differ from the file at the document's own path. A live
// box counts as unchanged when the file has a box with the same page, rectangle and value, so one
// that was moved or added is reported just like one with a new value. The object number plays no
// part in the match.
QSet<int> changedLists(const PdfDocument &document)
{
    const QList<ListBox> live = listBoxes(document);
    if (live.isEmpty() || document.path().isEmpty())
        return {};
    QList<ListBox> saved;
    try {
        saved = listBoxes(PdfDocument::open(document.path()));
    } catch (const PdfFailure &) {
        // With no readable file to compare against, no box is reported and so none is redrawn.
        return {};
    }
    QSet<int> changed;
    for (const ListBox &box : live)
        if (std::none_of(saved.begin(), saved.end(), [&](const ListBox &s) {
                return s.page == box.page && s.rect == box.rect && s.value == box.value;
            }))
            changed.insert(box.number);
    return changed;
}

// Redraws the given list boxes, then saves the whole document. A PdfFailure from either step, or
// an empty result, gives none, so the caller never receives empty bytes.
std::optional<QByteArray> plainWrite(const PdfDocument &document, const QSet<int> &redraw)
{
    try {
        // The redraw and the save share one light appearance scope. An empty set skips the walk
        // over the widgets, which would load each page holding one.
        QByteArray bytes = inLightAppearance([&] {
            if (!redraw.isEmpty())
                for (const auto &[page, w] : widgetsOf(document))
                    if (redraw.contains(w.objectNumber))
                        PdfForms::redraw(page, w.objectNumber);
            return document.save();
        });
        if (bytes.isEmpty())
            return std::nullopt;
        return bytes;
    } catch (const PdfFailure &) {
        return std::nullopt;
    }
}

// The on or off state of each push button, check box and radio button, with the page index and
// rectangle that locate it.
QList<FormRepair::Live> buttons(const PdfDocument &document)
{
    QList<FormRepair::Live> live;
    for (const auto &[page, w] : widgetsOf(document))
        if (isButton(w.type)) {
            // The widget's own state: the kids of a radio group share one value.
            const QByteArray state = w.objectNumber > 0 ? document.object(w.objectNumber).value("AS").name() : QByteArray();
            // A button is on only when its /AS name is present and not Off. A widget without a
            // positive object number cannot be looked up, so it has an empty state and counts as
            // off.
            live.append({page.index(), {w.rect.left(), w.rect.top(), w.rect.right(), w.rect.bottom()}, !state.isEmpty() && state != "Off"});
        }
    return live;
}

} // namespace AnnotationSaver
