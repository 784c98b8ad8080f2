// The annotating view's watch over form fields filled in through it: every edit is reported, and
// the value of a text or choice field is copied to the other widgets of the same name.

#include "AnnotatingPDFView.h"

#include "AnnotatingPDFViewMembers.h"
#include "PopUpNotice.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

namespace {

bool isButton(PdfWidget::Type type)
{
    return type == PdfWidget::Type::pushButton || type == PdfWidget::Type::checkBox || type == PdfWidget::Type::radioButton;
}

bool isChoice(PdfWidget::Type type) { return type == PdfWidget::Type::comboBox || type == PdfWidget::Type::listBox; }

} // namespace

std::optional<AnnotatingPDFView::FormWidget> AnnotatingPDFView::pressedText() const { return d->pressedText; }

std::optional<std::pair<AnnotatingPDFView::FormWidget, QString>> AnnotatingPDFView::pressedChoice() const
{
    return d->pressedChoice;
}

void AnnotatingPDFView::Members::reportFormChange() const
{
    if (q->onFormChange)
        q->onFormChange();
}

std::optional<PdfFieldInfo> AnnotatingPDFView::Members::field(const FormWidget &widget) const
{
    try {
        return PdfForms::field(q->page(widget.page), widget.object);
    } catch (const PdfFailure &) {
        return std::nullopt;
    }
}

QString AnnotatingPDFView::Members::fieldName(const FormWidget &widget) const
{
    try {
        for (const PdfWidget &w : q->page(widget.page).widgets())
            if (w.objectNumber == widget.object)
                return w.fieldName;
    } catch (const PdfFailure &) {
    }
    return {};
}

// Presses and releases in selecting mode that hit no annotation the editor knows.

void AnnotatingPDFView::Members::pressForm(const PdfViewMouse &mouse)
{
    pressPoint = mouse.position;
    pressedButtons = q->formState(mouse.position);
    q->checkChoice();
    if (const std::optional<PdfViewAnnotation> hit = q->annotationAt(mouse.position); hit && hit->subtype == "Widget") {
        const FormWidget widget{hit->page, hit->objectNumber};
        if (const std::optional<PdfFieldInfo> info = field(widget)) {
            if (isChoice(info->type))
                pressedChoice = {widget, info->value};
            else if (info->type == PdfWidget::Type::text)
                pressedText = widget;
        }
    }
    q->PdfView::mouseDown(mouse);
    q->checkChoice();
}

// Buttons change state on release: the whole document's states are compared with the press's,
// so a radio button turning another one off counts.
void AnnotatingPDFView::Members::releaseForm(const PdfViewMouse &mouse)
{
    q->PdfView::mouseUp(mouse);
    if (!pressedButtons)
        return;
    const QList<bool> before = *pressedButtons;
    pressedButtons.reset();
    const std::optional<QList<bool>> after = q->formState(pressPoint);
    if (!after || *after != before)
        reportFormChange();
}

std::optional<QList<bool>> AnnotatingPDFView::formState(QPointF viewPoint) const
{
    const std::optional<PdfViewAnnotation> hit = annotationAt(viewPoint);
    if (!document() || !hit || hit->subtype != "Widget")
        return std::nullopt;
    const std::optional<PdfFieldInfo> info = d->field({hit->page, hit->objectNumber});
    if (!info || !isButton(info->type))
        return std::nullopt;
    QList<bool> states;
    for (int i = 0; i < pageCount(); ++i) {
        try {
            for (const PdfWidget &w : page(i).widgets())
                if (isButton(w.type))
                    states.append(w.on);
        } catch (const PdfFailure &) {
        }
    }
    return states;
}

// Typing and choices.

void AnnotatingPDFView::watchTyping()
{
    if (!d->typingWatch.isEmpty())
        return;
    d->typingWatch = {connect(this, &PdfView::formFieldChanged, this, [this] { d->fieldEdited(); }),
                      connect(&PopUpNotice::shared(), &PopUpNotice::closed, this,
                              [this] { QTimer::singleShot(0, this, [this] { checkChoice(); }); })};
}

// A value committed through the view's own editors. The copy and the choice check wait for the
// next turn of the event loop, after the editor's own handling; the report is made at once.
void AnnotatingPDFView::Members::fieldEdited()
{
    QWidget *editor = q->formEditor();
    if (qobject_cast<QLineEdit *>(editor) || qobject_cast<QPlainTextEdit *>(editor)) {
        if (pressedText)
            QTimer::singleShot(0, q, [this, widget = *pressedText] { q->redrawOthers(widget); });
        reportFormChange();
    } else if (qobject_cast<QComboBox *>(editor)) {
        QTimer::singleShot(0, q, [this] { q->checkChoice(); });
    }
}

void AnnotatingPDFView::checkChoice()
{
    if (!d->pressedChoice)
        return;
    const FormWidget widget = d->pressedChoice->first;
    const std::optional<PdfFieldInfo> info = d->field(widget);
    const QString value = info ? info->value : QString();
    if (value == d->pressedChoice->second)
        return;
    d->pressedChoice = {widget, value};
    redrawOthers(widget);
    d->reportFormChange();
}

void AnnotatingPDFView::watchChoice(const FormWidget &widget)
{
    const std::optional<PdfFieldInfo> info = d->field(widget);
    d->pressedChoice = {widget, info ? info->value : QString()};
}

// The text and choice widgets by field name, read once for each document object.
const QList<AnnotatingPDFView::FormWidget> &AnnotatingPDFView::Members::sameNamed(const QString &name)
{
    const PdfDocument &current = *q->document();
    if (!fieldIndex || !fieldIndex->document.catalog().isSameObject(current.catalog())) {
        fieldIndex = FieldIndex{current, {}};
        for (int i = 0; i < q->pageCount(); ++i) {
            try {
                for (const PdfWidget &w : q->page(i).widgets())
                    if ((w.type == PdfWidget::Type::text || isChoice(w.type)) && !w.fieldName.isEmpty())
                        fieldIndex->byName[w.fieldName].append({i, w.objectNumber});
            } catch (const PdfFailure &) {
            }
        }
    }
    return fieldIndex->byName[name];
}

void AnnotatingPDFView::redrawOthers(const FormWidget &widget)
{
    if (!document())
        return;
    const QString name = d->fieldName(widget);
    const std::optional<PdfFieldInfo> info = d->field(widget);
    if (name.isEmpty() || !info)
        return;
    for (const FormWidget &other : d->sameNamed(name)) {
        if (other == widget)
            continue;
        try {
            for (int changed : PdfForms::setValue(page(other.page), other.object, info->value))
                redrawPage(changed);
        } catch (const PdfFailure &) {
        }
    }
}
