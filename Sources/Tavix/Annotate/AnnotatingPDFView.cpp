/*
 * Routes mouse events by mode: marking mode first, then the chosen tool, then plain selection,
 * with the rest going to PdfView. A press with a drawing tool starts a gesture in page
 * coordinates, drags extend and redraw it, and the release clears it and hands its result to the
 * editor. At most one annotation is selected; select stores it, updates the frame and reports it
 * on request, while a listener on the document refreshes the frame after changes. Tool and marking
 * mode switch each other off, and each setter stores its new value before calling the other, which
 * ends the recursion.
 */
#include "AnnotatingPDFView.h"

#include "AnnotatingPDFViewMembers.h"

#include <Pdf/PdfPage.h>
#include <TavixAnnotate/AnnotationEditor.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QPainterPath>

namespace {

// The subtypes whose click may go on to start a text selection over the marked text.
bool overText(const QByteArray &subtype)
{
    return subtype == "Highlight" || subtype == "Underline" || subtype == "StrikeOut" || subtype == "Squiggly";
}

// Every tool that is not text markup counts, so a note is placed through a gesture too.
bool isDrawingTool(const std::optional<AnnotationKind> &tool) { return tool && !isMarkup(*tool); }

} // namespace

AnnotatingPDFView::AnnotatingPDFView(QWidget *parent) : PdfView(parent), d(std::make_unique<Members>(this))
{
    d->deleteAction = new QAction(tr("Delete"), this);
    connect(d->deleteAction, &QAction::triggered, this, [this] { deleteSelected(); });
    // The marks under the live outline.
    setOverlayHook([this](QPainter &painter) {
        // Either overlay can still be absent when the view paints, hence both tests.
        if (d->markOverlay)
            d->markOverlay->paint(painter);
        if (d->overlay)
            d->overlay->paint(painter);
    });
    connect(this, &PdfView::documentChanged, this, [this] { d->watch(); });
}

AnnotatingPDFView::~AnnotatingPDFView()
{
    // The listener captures Members, so it has to be gone before d is destroyed.
    if (d->watched)
        d->watched->removeChangeListener(d->listener);
}

// A new document: nothing of the old one stays selected or half drawn.
void AnnotatingPDFView::Members::watch()
{
    // The listener can only be removed through the document it was added to, so this comes before
    // `watched` is replaced. The tool, marking mode and redaction marks carry over to the new
    // document.
    if (watched)
        watched->removeChangeListener(listener);
    watched.reset();
    selected.reset();
    gesture.reset();
    gesturePage = -1;
    areaPage = -1;
    markDrag.reset();
    if (overlay)
        overlay->clear();
    if (const PdfDocument *document = q->document()) {
        watched = *document;
        // Changes may come from any thread; the view (the call's context) may be gone by then.
        listener = watched->addChangeListener([this](int) { QMetaObject::invokeMethod(q, [this] { showSelection(); }); });
    }
}

// Selection.

std::optional<PdfAnnotationObject> AnnotatingPDFView::selected() const
{
    // The stored annotation can be stale until the change notice reaches showSelection, so its
    // page is tested at each call.
    if (d->selected && d->selected->page() >= 0)
        return d->selected;
    return std::nullopt;
}

void AnnotatingPDFView::select(const std::optional<PdfAnnotationObject> &annotation, bool notify)
{
    if (annotation == selected())
        return;
    // showSelection may drop the annotation again at once, so the callback gets selected() and not
    // the argument: selecting one whose page is -1 reports none.
    d->selected = annotation;
    d->showSelection();
    if (notify && onSelect)
        onSelect(selected());
}

// The frame follows the selected annotation; once it is off every page it is no longer selected.
void AnnotatingPDFView::Members::showSelection()
{
    if (selected && selected->page() < 0)
        selected.reset();
    if (!selected) {
        q->setHighlightedAnnotation(std::nullopt);
        return;
    }
    // A failed read only hides the frame; the annotation stays selected and the next change tries
    // again.
    try {
        const PdfAnnotation a = selected->read();
        q->setHighlightedAnnotation(PdfViewAnnotation{selected->page(), a.objectNumber, a.subtype, a.rect});
    } catch (const PdfFailure &) {
        q->setHighlightedAnnotation(std::nullopt);
    }
}

// Tools and marking.

std::optional<AnnotationKind> AnnotatingPDFView::tool() const { return d->tool; }

void AnnotatingPDFView::setTool(std::optional<AnnotationKind> tool)
{
    if (tool == d->tool)
        return;
    // Stored before setMarkingArea and the callback run, so that both see the new tool. Choosing
    // no tool leaves marking mode as it is.
    d->tool = tool;
    if (tool)
        setMarkingArea(false);
    if (onToolChange)
        onToolChange(tool);
    d->gesture.reset();
    d->gesturePage = -1;
    select(std::nullopt, true);
    d->previewOverlay().clear();
    d->updateCursor();
    // Text selected before the tool was chosen is marked at once.
    if (tool && isMarkup(*tool))
        d->applyMarkup(*tool);
}

bool AnnotatingPDFView::markingArea() const { return d->markingArea; }

void AnnotatingPDFView::setMarkingArea(bool on)
{
    if (on == d->markingArea)
        return;
    // Stored first, since setTool reaches updateCursor, which reads it. When no tool was chosen
    // setTool returns early, so a selected annotation stays selected in marking mode.
    d->markingArea = on;
    if (on)
        setTool(std::nullopt);
    d->abandonDrags();
    d->updateCursor();
}

// The crosshair over the whole view while drawing or marking, else the page view's own cursor.
void AnnotatingPDFView::Members::updateCursor()
{
    if (markingArea || isDrawingTool(tool))
        q->viewport()->setCursor(Qt::CrossCursor);
    else
        q->PdfView::mouseMoved({q->viewport()->mapFromGlobal(QCursor::pos())});
}

// Text markup.

void AnnotatingPDFView::Members::applyMarkup(AnnotationKind kind)
{
    // Called after a tool change, a press and a release, so it often finds nothing to mark; a
    // selection of white space alone counts as nothing.
    const PdfViewSelection selection = q->currentSelection();
    if (selection.isEmpty() || q->text(selection).trimmed().isEmpty())
        return;
    AnnotationEditor *editor = currentEditor();
    if (!editor)
        return;
    // The text selection is cleared only when something was made. That also keeps the release from
    // marking the same text again after the press did.
    if (!editor->markup(kind, selection).isEmpty())
        q->clearSelection();
}

// Mouse.

void AnnotatingPDFView::mouseDown(const PdfViewMouse &mouse)
{
    // Drops the button states of an earlier press, so that a release whose press never reached
    // pressForm has nothing to compare and reports no form change.
    d->pressedButtons.reset();
    // In marking mode the press belongs to the area marks; the page view never sees it.
    if (d->marking()) {
        d->pressToMark(mouse);
        return;
    }
    if (!d->tool) {
        d->pressToSelect(mouse);
        return;
    }
    if (isMarkup(*d->tool)) {
        PdfView::mouseDown(mouse);
        // A press can itself leave text selected, so marking is tried here as well as on release.
        d->applyMarkup(*d->tool);
        return;
    }
    // A drawing tool: the page view never sees the press.
    const int index = pageAt(mouse.position, true);
    if (index < 0)
        return;
    // The box stays empty when the page can't be read; the gesture is started all the same.
    QRectF box;
    try {
        box = page(index).cropBox();
    } catch (const PdfFailure &) {
    }
    d->gesture = ToolGesture::make(*d->tool, toPage(mouse.position, index), box);
    d->gesturePage = index;
    d->drawPreview();
}

void AnnotatingPDFView::Members::pressToSelect(const PdfViewMouse &mouse)
{
    // Stays empty without an editor, off the pages or when reading fails; the press then deselects
    // and goes on to the form fields.
    std::optional<PdfAnnotationObject> hit;
    const int index = q->pageAt(mouse.position);
    AnnotationEditor *editor = currentEditor();
    if (index >= 0 && editor) {
        try {
            const PdfPage page = q->page(index);
            if (!page.annotations().isEmpty())
                hit = editor->hit(q->toPage(mouse.position, index), page);
        } catch (const PdfFailure &) {
        }
    }
    if (hit) {
        q->select(hit, true);
        q->setFocus(Qt::MouseFocusReason);
        QByteArray subtype;
        try {
            subtype = hit->read().subtype;
        } catch (const PdfFailure &) {
        }
        // If the subtype could not be read it is empty, so the press ends here with the annotation
        // selected.
        if (!overText(subtype))
            return;
        // A click on marked text may go on to select the text under it.
        q->PdfView::mouseDown(mouse);
        // Text and annotation are not kept selected together: as soon as the press selects text,
        // the annotation gives way. mouseDragged does the same.
        if (selectionHasText())
            q->select(std::nullopt, true);
        return;
    }
    q->select(std::nullopt, true);
    pressForm(mouse);
}

void AnnotatingPDFView::mouseDragged(const PdfViewMouse &mouse)
{
    if (d->dragging()) {
        d->dragMark(mouse);
        return;
    }
    if (d->gestureOnPage()) {
        d->gesture->move(toPage(mouse.position, d->gesturePage));
        d->drawPreview();
        return;
    }
    PdfView::mouseDragged(mouse);
    if (selected() && d->selectionHasText())
        select(std::nullopt, true);
}

void AnnotatingPDFView::mouseUp(const PdfViewMouse &mouse)
{
    if (d->dragging()) {
        d->releaseMark(mouse);
        return;
    }
    if (d->gesture) {
        // A gesture lives from the press to the release.
        const ToolGesture gesture = *d->gesture;
        // Worked out before the fields are cleared. They are cleared before release calls the
        // editor, so that callbacks from there find no gesture under way.
        const bool onPage = d->gestureOnPage();
        const int page = d->gesturePage;
        d->gesture.reset();
        d->gesturePage = -1;
        d->previewOverlay().clear();
        if (onPage)
            d->release(gesture, page);
        return;
    }
    if (!d->tool) {
        // releaseForm passes the release on to PdfView itself.
        d->releaseForm(mouse);
        return;
    }
    PdfView::mouseUp(mouse);
    if (isMarkup(*d->tool))
        d->applyMarkup(*d->tool);
}

void AnnotatingPDFView::Members::release(const ToolGesture &gesture, int page)
{
    AnnotationEditor *editor = currentEditor();
    if (!editor)
        return;
    std::optional<PdfPage> on;
    try {
        on = q->page(page);
    } catch (const PdfFailure &) {
        return;
    }
    // The result holds one kind of outcome; when it is none of the three, nothing is made. Ink is
    // passed as a list with a single stroke, and only a new note becomes selected.
    const ToolGesture::Result result = gesture.result();
    if (const auto *ink = std::get_if<ToolGesture::Ink>(&result)) {
        editor->ink({ink->points}, *on);
    } else if (const auto *shape = std::get_if<ToolGesture::Shape>(&result)) {
        editor->shape(shape->kind, shape->from, shape->to, *on);
    } else if (const auto *note = std::get_if<ToolGesture::Note>(&result)) {
        q->select(editor->note(note->at, *on, QString()), true);
    }
}

void AnnotatingPDFView::mouseMoved(const PdfViewMouse &mouse)
{
    if (d->marking()) {
        // During a drag of a mark the cursor set at the press stays.
        if (!d->markDrag)
            d->hoverMarks(mouse.position);
        return;
    }
    if (isDrawingTool(d->tool)) {
        viewport()->setCursor(Qt::CrossCursor);
        return;
    }
    PdfView::mouseMoved(mouse);
}

// The live outline.

void AnnotatingPDFView::Members::drawPreview()
{
    const QList<QPointF> points = gestureOnPage() ? gesture->preview() : QList<QPointF>{};
    // Rectangle and oval below read the first two points as opposite corners, so fewer than two
    // must not get past here.
    if (points.size() < 2) {
        previewOverlay().clear();
        return;
    }
    QList<QPointF> shown;
    // The gesture keeps page coordinates, so they are converted anew at each redraw and follow
    // scrolling and zoom.
    for (QPointF p : points)
        shown.append(q->fromPage(p, gesturePage));
    QPainterPath path;
    switch (gesture->kind()) {
    case AnnotationKind::rectangle:
        path.addRect(spanned(shown[0], shown[1]));
        break;
    case AnnotationKind::oval:
        path.addEllipse(spanned(shown[0], shown[1]));
        break;
    default: // an arrow's outline has no head
        path.addPolygon(QPolygonF(shown));
        break;
    }
    previewOverlay().show(path, colour(gesture->kind()));
}

QColor AnnotatingPDFView::Members::colour(AnnotationKind kind) const
{
    // Red stands in when there is no editor or it has no colour for this kind.
    if (AnnotationEditor *editor = currentEditor())
        if (const auto it = editor->colors.find(kind); it != editor->colors.end())
            return it->second;
    return Qt::red;
}

// Keys and the Delete action.

bool AnnotatingPDFView::keyDown(const PdfViewKey &key)
{
    const QChar first = key.text.isEmpty() ? QChar() : key.text.front();
    // Keys are recognised by code or by the control character in their text: 0x7f is delete, 0x08
    // backspace and, below, 0x1b escape.
    const bool removing = key.key == Qt::Key_Backspace || key.key == Qt::Key_Delete || first == QChar(0x7f)
        || first == QChar(0x08);
    if (removing && selected()) {
        deleteSelected();
        return true;
    }
    // Each Escape undoes one layer. With an annotation selected in marking mode, the first leaves
    // the mode and the second deselects.
    if (key.key == Qt::Key_Escape || first == QChar(0x1b)) {
        if (d->markingArea) {
            setMarkingArea(false);
            return true;
        }
        if (d->tool) {
            setTool(std::nullopt); // deselects too
            return true;
        }
        if (selected()) {
            select(std::nullopt, true);
            return true;
        }
    }
    return PdfView::keyDown(key);
}

QAction *AnnotatingPDFView::deleteAction() const { return d->deleteAction; }

bool AnnotatingPDFView::Members::canRemoveSelected() const
{
    const std::optional<PdfAnnotationObject> annotation = q->selected();
    AnnotationEditor *editor = currentEditor();
    return annotation && editor && editor->threads().canRemove(*annotation);
}

void AnnotatingPDFView::deleteSelected()
{
    // This check also guarantees the selection and editor used below.
    if (!d->canRemoveSelected()) {
        beep();
        return;
    }
    // Copied because deselecting clears the stored one. Deselecting comes first, so onSelect
    // reports none before the annotation is removed.
    const PdfAnnotationObject annotation = *selected();
    select(std::nullopt, true);
    d->currentEditor()->remove(annotation);
}

// select does not do this itself, so the action keeps its state until the next call.
void AnnotatingPDFView::validateActions() { d->deleteAction->setEnabled(d->canRemoveSelected()); }

void AnnotatingPDFView::beep() { QApplication::beep(); }
