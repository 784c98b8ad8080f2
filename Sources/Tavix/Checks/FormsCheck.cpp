/*
 * Drives a form document in its live view from one coroutine, then writes down the state the form
 * ended in. The script lists the widgets, acts on them through the view or PdfForms, and after
 * each wait reads them again from the same PDF by page and object number. The object numbers it
 * acted on gather in one set, which the survey turns into its "touched" flags. The copy is written
 * before the survey, with the typed field's editor not closed by the script, so both reflect what
 * writing does to pending text.
 */
#include "FormsCheck.h"

#include "EditingCheck.h"
#include "SyntheticInput.h"
#include "Annotate/AnnotatingPDFView.h"
#include "Annotate/PopUpNotice.h"
#include "App/Appearance.h"
#include "Document/DocumentModel.h"
#include "Document/TavixDocument.h"

#include <App/DocumentFailure.h>
#include <App/UndoManager.h>
#include <Foundation/Text.h>
#include <Pdf/PdfFailure.h>
#include <Pdf/PdfForms.h>
#include <TavixPDF/FormInfo.h>

#include <QCoro/QCoroTask>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>

namespace FormsCheck {

namespace {

using Type = PdfWidget::Type;

// A widget as it stood when it was read, with its page counted from zero. It doesn't follow later
// edits; read it again through now() for the current state.
struct Widget {
    int page = 0;
    PdfWidget widget;
};

bool isToggle(Type type) { return type == Type::checkBox || type == Type::radioButton; }
bool isChoice(Type type) { return type == Type::comboBox || type == Type::listBox; }

// Every widget, page by page in each page's annotation order, as it stands now.
QList<Widget> widgets(const PdfDocument &pdf)
{
    QList<Widget> all;
    for (int i = 0; i < pdf.pageCount(); ++i) {
        // The try sits inside the loop, so a page that throws adds no widgets while the pages
        // after it are still read.
        try {
            for (const PdfWidget &w : pdf.page(i).widgets())
                all.append({i, w});
        } catch (const PdfFailure &) {
        }
    }
    return all;
}

// The widget read again.
PdfWidget now(const PdfDocument &pdf, const Widget &w)
{
    // Page and object number together identify the widget. When no match turns up, the caller's
    // own snapshot comes back, so the answer can be as old as w.
    for (const Widget &fresh : widgets(pdf))
        if (fresh.page == w.page && fresh.widget.objectNumber == w.widget.objectNumber)
            return fresh.widget;
    return w.widget;
}

std::optional<PdfFieldInfo> field(const PdfDocument &pdf, const Widget &w)
{
    // A failed lookup gives none, which the searches below treat like a field that can't be used.
    try {
        return PdfForms::field(pdf.page(w.page), w.widget.objectNumber);
    } catch (const PdfFailure &) {
        return std::nullopt;
    }
}

// The first option other than the field's value.
std::optional<QString> otherOption(const PdfFieldInfo &info)
{
    // With choices A, B, C and the value A this gives B. A field without choices, or whose choices
    // all equal its value, gives none.
    for (const QString &option : info.choices)
        if (option != info.value)
            return option;
    return std::nullopt;
}

void setValue(AnnotatingPDFView &view, const Widget &w, const QString &value)
{
    // One field may show on several pages, so each page PdfForms::setValue returns is redrawn. A
    // PdfFailure is swallowed here; callers see it only as a value that stayed the same.
    try {
        for (int page : PdfForms::setValue(view.page(w.page), w.widget.objectNumber, value))
            view.redrawPage(page);
    } catch (const PdfFailure &) {
    }
}

// A click at the widget's centre, its release also posted to the viewport where it finds no press.
// False, clicking nothing, for a toggle whose centre lies outside the viewport.
bool click(AnnotatingPDFView &view, const Widget &w, bool toggle)
{
    // The viewport test applies to toggles alone. With toggle false the click goes ahead wherever
    // the centre lies and the answer is true.
    const QPointF centre = w.widget.rect.center();
    if (toggle && !QRectF(view.viewport()->rect()).contains(SyntheticInput::toView(view, w.page, centre)))
        return false;
    SyntheticInput::postRelease(view, w.page, centre);
    SyntheticInput::mouseDown(view, w.page, centre);
    SyntheticInput::mouseUp(view, w.page, centre);
    return true;
}

QString notice(const DocumentModel &model)
{
    const std::optional<QString> text = model.formNotice();
    return text ? Text::graphemePrefix(*text, 40) : QStringLiteral("none");
}

// Pages count from zero here, so a field "Agree" on the first page reads "Agree p0".
QString where(const Widget &w) { return w.widget.fieldName + QStringLiteral(" p") + QString::number(w.page); }

QList<Want> survey(const PdfDocument &pdf, const QSet<int> &touched)
{
    QList<Want> wants;
    for (const Widget &w : widgets(pdf)) {
        // The kind starts as "other" and keeps it for types neither branch below claims, so those
        // widgets are still surveyed, without a state or text.
        Want want{w.page, w.widget.rect, w.widget.fieldName, QStringLiteral("other"), std::nullopt, std::nullopt,
                  touched.contains(w.widget.objectNumber)};
        const Type type = w.widget.type;
        if (isToggle(type)) {
            want.kind = type == Type::checkBox ? QStringLiteral("check") : QStringLiteral("radio");
            want.on = w.widget.on;
        } else if (type == Type::text || isChoice(type)) {
            want.kind = type == Type::text ? QStringLiteral("text") : QStringLiteral("choice");
            // An empty value leaves text unset, and json() then omits the key instead of writing
            // an empty string. A toggle differs: its state is set even when off.
            if (!w.widget.value.isEmpty())
                want.text = w.widget.value;
        }
        wants.append(want);
    }
    return wants;
}

// Both parameters are taken by value because the coroutine outlives the call in run(); a reference
// would dangle after the first wait.
QCoro::Task<> script(EditingCheck check, QPointer<TavixDocument> document)
{
    const auto wait = CheckWaits::sleep(0.8);
    co_await wait;
    // The document may have closed during the wait, which leaves the QPointer null. stop() doesn't
    // return, so model and view are non-null below the check.
    DocumentModel *model = document ? document->model.get() : nullptr;
    AnnotatingPDFView *view = model ? model->pdfView() : nullptr;
    if (!view || view->window() == view)
        check.stop(QStringLiteral("error no window"));
    const PdfDocument &pdf = model->pdf;
    UndoManager &undo = *document->undoManager();
    const auto edited = [&document] { return CheckFrame::truth(document->isEdited()); };

    // A snapshot that only fixes which widgets are pressed and in what order; their states go
    // stale as the presses begin.
    const QList<Widget> all = widgets(pdf);
    const auto toggles = std::count_if(all.begin(), all.end(), [](const Widget &w) { return isToggle(w.widget.type); });
    check.add(QStringLiteral("widgets ") + QString::number(all.size()) + QStringLiteral(" toggles ") + QString::number(toggles));
    check.add(QStringLiteral("edited_before ") + edited());
    check.add(QStringLiteral("notice_before ") + notice(*model));

    QSet<int> touched;
    int pressed = 0;
    int changed = 0;
    for (const Widget &w : all) {
        if (!isToggle(w.widget.type))
            continue;
        // Scrolling comes first, with time to take effect, because click() refuses a toggle whose
        // centre is outside the viewport.
        view->goTo(w.page, w.widget.rect);
        const auto scrolled = CheckWaits::sleep(0.12);
        co_await scrolled;
        // Read again instead of using w.widget.on, since an earlier press may have changed this
        // widget too, as with radio buttons of one group.
        const bool before = now(pdf, w).on;
        if (!click(*view, w, true)) {
            check.add(QStringLiteral("offscreen ") + where(w));
            continue;
        }
        const auto clicked = CheckWaits::sleep(0.06);
        co_await clicked;
        const bool after = now(pdf, w).on;
        ++pressed;
        // The comparison adds 0 or 1. Three presses of which one leaves its toggle as it was
        // report "pressed 3 changed 2"; an offscreen toggle counts in neither.
        changed += before != after;
        touched.insert(w.widget.objectNumber);
        check.add(QStringLiteral("press ") + where(w) + u' ' + CheckFrame::truth(before) + u' ' + CheckFrame::truth(after));
    }
    check.add(QStringLiteral("pressed ") + QString::number(pressed) + QStringLiteral(" changed ") + QString::number(changed));
    check.add(QStringLiteral("edited_after ") + edited());

    // A choice made in the field's pop-up: the view learns of it when the pop-up closes.
    const QList<Widget> fields = widgets(pdf);
    // Takes the first combo box or list box that isn't read-only. The field lookup runs only for
    // those two types.
    const auto choice = std::find_if(fields.begin(), fields.end(), [&pdf](const Widget &w) {
        const std::optional<PdfFieldInfo> info = isChoice(w.widget.type) ? field(pdf, w) : std::nullopt;
        return info && !info->readOnly;
    });
    if (choice != fields.end())
        if (const std::optional<QString> option = otherOption(*field(pdf, *choice))) {
            const bool wasEdited = document->isEdited();
            // Clearing the change count makes the next two readings show only what this step
            // causes, not the earlier presses.
            undo.updateChangeCount(UndoManager::Change::Cleared);
            view->watchChoice({choice->page, choice->widget.objectNumber});
            PopUpNotice::shared().post();
            const auto closed = CheckWaits::sleep(0.06);
            co_await closed;
            // Read after a pop-up closing with the value untouched, and before setValue below, so
            // the report can tell a mere closing from a real change.
            const QString unchanged = edited();
            setValue(*view, *choice, *option);
            PopUpNotice::shared().post();
            const auto closedAgain = CheckWaits::sleep(0.06);
            co_await closedAgain;
            check.add(QStringLiteral("choice p") + QString::number(choice->page) + QStringLiteral(" unchanged_marks ") + unchanged
                      + QStringLiteral(" changed_marks ") + edited());
            // Clearing also dropped the earlier edited state; one Done change puts it back for the
            // steps that follow.
            if (wasEdited)
                undo.updateChangeCount(UndoManager::Change::Done);
            // Keeps the list box step below from changing the same field again when the choice was
            // a list box.
            touched.insert(choice->widget.objectNumber);
        }

    for (const Widget &w : widgets(pdf)) {
        const std::optional<PdfFieldInfo> info = w.widget.type == Type::listBox ? field(pdf, w) : std::nullopt;
        if (!info || info->readOnly || touched.contains(w.widget.objectNumber))
            continue;
        if (const std::optional<QString> option = otherOption(*info)) {
            setValue(*view, w, *option);
            touched.insert(w.widget.objectNumber);
            check.add(QStringLiteral("list p") + QString::number(w.page) + u' ' + Text::graphemePrefix(*option, 20));
        }
        // Only the first untouched, editable list box is tried. If it offers no other option, no
        // "list" line is written and later list boxes are left alone.
        break;
    }

    // Stays empty when no text field qualifies, which also drops the "typed_saved" line later.
    std::optional<Widget> typed;
    const QList<Widget> later = widgets(pdf);
    const auto text = std::find_if(later.begin(), later.end(), [&pdf](const Widget &w) {
        const std::optional<PdfFieldInfo> info = w.widget.type == Type::text ? field(pdf, w) : std::nullopt;
        return info && !info->readOnly && !info->comb;
    });
    if (text == later.end()) {
        check.add(QStringLiteral("type none"));
    } else {
        view->goTo(text->page, text->widget.rect);
        const auto scrolled = CheckWaits::sleep(0.12);
        co_await scrolled;
        const bool wasEdited = document->isEdited();
        undo.updateChangeCount(UndoManager::Change::Cleared);
        click(*view, *text, false);
        const auto opened = CheckWaits::sleep(0.15);
        co_await opened;
        // Taken between the editor's opening and the insertion, so marks caused by opening stay
        // apart from those caused by typing.
        const QString opening = edited();
        // Straight into the field editor, as typing would leave it; no key events.
        QWidget *editor = view->formEditor();
        // Becomes false when the editor is neither kind of text widget or is missing, since
        // qobject_cast gives null for a null pointer too.
        bool typing = true;
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            line->insert(QStringLiteral("Zq7"));
        else if (auto *lines = qobject_cast<QPlainTextEdit *>(editor))
            lines->insertPlainText(QStringLiteral("Zq7"));
        else
            typing = false;
        const auto afterTyping = CheckWaits::sleep(0.06);
        co_await afterTyping;
        // "in_form_yet" reads the PDF and not the editor, so it tells whether the typed text is
        // still held in the editor alone.
        check.add(QStringLiteral("type p") + QString::number(text->page) + QStringLiteral(" editor ") + CheckFrame::truth(typing)
                  + QStringLiteral(" opening_marks ") + opening + QStringLiteral(" typing_marks ") + edited()
                  + QStringLiteral(" in_form_yet ") + CheckFrame::truth(now(pdf, *text).value.contains(QStringLiteral("Zq7")))
                  + QStringLiteral(" open ") + CheckFrame::truth(view->formEditor() != nullptr));
        if (wasEdited)
            undo.updateChangeCount(UndoManager::Change::Done);
        touched.insert(text->widget.objectNumber);
        typed = *text;
    }
    check.add(QStringLiteral("appearance ") + (Appearance::isDark(view->palette()) ? QStringLiteral("dark") : QStringLiteral("light")));

    try {
        // Written while the script has left the editor alone. "typed_saved" then reads the
        // document in memory, not the written copy, to tell whether writing moved the text into
        // the form.
        document->write(check.beside(QStringLiteral("pdf")));
        if (typed)
            check.add(QStringLiteral("typed_saved ") + CheckFrame::truth(now(pdf, *typed).value.contains(QStringLiteral("Zq7")))
                      + QStringLiteral(" open ") + CheckFrame::truth(view->formEditor() != nullptr));
        QFile out(check.beside(QStringLiteral("json")));
        const QByteArray bytes = json(survey(pdf, touched));
        // A short write or a failed flush counts as a failure like a failed open, and goes through
        // the same handler as the PDF copy. "saved true" therefore needs both files written.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() || !out.flush())
            throw DocumentFailure{DocumentFailure::Kind::cannotWrite, out.fileName(), out.errorString(), {}, {}};
        check.add(QStringLiteral("saved true"));
        check.add(QStringLiteral("notice_after ") + notice(*model));
    } catch (const DocumentFailure &failure) {
        check.add(QStringLiteral("saved false ") + failure.description());
    }

    const FormInfo::Kind kind = FormInfo::kind(pdf);
    check.add(QStringLiteral("can_flatten ") + CheckFrame::truth(kind == FormInfo::Kind::AcroForm || kind == FormInfo::Kind::Hybrid));
    // Tried whatever "can_flatten" said, so the report holds the predicted and the actual outcome
    // side by side.
    const std::optional<QString> refusal = document->flattenedCopy(check.beside(QStringLiteral("flat.pdf")));
    check.add(refusal ? QStringLiteral("flat no: ") + Text::graphemePrefix(*refusal, 60) : QStringLiteral("flat ok"));
    check.stop(QStringLiteral("done"));
}

QByteArray jsonString(const QString &text)
{
    // QJsonDocument takes an array but not a bare string, so the text is wrapped in an array of
    // one, which handles quotes and escapes, and the two brackets are cut off: ["a"] becomes "a".
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// Uses the fewest digits that still read back as the same double, so 72.5 is written as 72.5.
QByteArray jsonNumber(double value) { return QByteArray::number(value, 'g', QLocale::FloatingPointShortest); }

} // namespace

// The rectangle is written as two corners, not as a corner and a size: one at 10, 20 that is 30
// wide and 40 high becomes [10,20,40,60]. No widgets give [].
QByteArray json(const QList<Want> &survey)
{
    QByteArrayList objects;
    for (const Want &want : survey) {
        const QRectF &r = want.rect;
        QByteArray object = "{\"page\":" + QByteArray::number(want.page) + ",\"rect\":[" + jsonNumber(r.left()) + ','
                            + jsonNumber(r.top()) + ',' + jsonNumber(r.left() + r.width()) + ',' + jsonNumber(r.top() + r.height())
                            + "],\"name\":" + jsonString(want.name) + ",\"kind\":" + jsonString(want.kind);
        if (want.on)
            object += ",\"on\":" + QByteArray(*want.on ? "true" : "false");
        if (want.text)
            object += ",\"text\":" + jsonString(*want.text);
        object += ",\"touched\":" + QByteArray(want.touched ? "true" : "false") + '}';
        objects << object;
    }
    return '[' + objects.join(',') + ']';
}

void run(TavixDocument &document, const QString &out)
{
    // The task is dropped on purpose of the call's shape: a QCoro task starts at once, runs to its
    // first wait and then continues from the event loop, so run() returns early.
    script(EditingCheck(out, 60), QPointer<TavixDocument>(&document));
}

} // namespace FormsCheck
