// The annotate check's steps in the window: gestures, keys and clicks in the page view, the toolbar
// at a width of 900, and one undo and redo. Points in the view are viewport points (y down); the
// gestures' offsets are written y up, as on the page, and turned where they are used.

#include "AnnotateCheck.h"

#include "AnnotateScript.h"
#include "CheckWaits.h"
#include "SyntheticInput.h"
#include "Annotate/AnnotatingPDFView.h"
#include "Window/DocumentToolbar.h"

#include <App/TabGroup.h>
#include <App/UndoManager.h>
#include <Pdf/PdfFailure.h>
#include <Pdf/PdfPage.h>
#include <TavixAnnotate/AnnotationEditor.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QLayout>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QToolBar>

#include <deque>

namespace AnnotateCheck {

namespace {

// Whose turn it is to keep its tab in front, and who waits for it.
bool frontHeld = false;
std::deque<std::function<void()>> frontWaiting;

QString toolName(const std::optional<AnnotationKind> &tool) { return tool ? rawValue(*tool) : QStringLiteral("none"); }

// A point `by` (y up) away from `at` in the viewport.
QPointF offset(QPointF at, double x, double y) { return at + QPointF(x, -y); }

void press(PdfView &view, QPointF at) { view.mouseDown(PdfViewMouse{at}); }
void drag(PdfView &view, QPointF at) { view.mouseDragged(PdfViewMouse{at}); }
void release(PdfView &view, QPointF at) { view.mouseUp(PdfViewMouse{at}); }

QList<PdfAnnotation> annotationsOf(const PdfPage &page)
{
    try {
        return page.annotations();
    } catch (const PdfFailure &) {
        return {};
    }
}

bool onPage(const PdfAnnotationObject &annotation, const PdfPage &page)
{
    const QList<PdfAnnotation> all = annotationsOf(page);
    return std::any_of(all.begin(), all.end(), [&](const PdfAnnotation &a) { return a.objectNumber == annotation.objectNumber(); });
}

// The characters a reader sees in the view's selected text; -1 without a selection.
int selectedCharacters(const PdfView &view)
{
    const PdfViewSelection selection = view.currentSelection();
    if (selection.isEmpty())
        return -1;
    const QString text = view.text(selection);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (graphemes.toNextBoundary() > 0)
        ++count;
    return count;
}

// The first highlight of the page that the editor's hit test finds at its centre: clicked with
// the release posted first, as a user's click arrives, and then Escape.
QString pickHighlight(DocumentModel &model, AnnotatingPDFView &view, const PdfPage &page)
{
    AnnotationEditor &editor = model.editor();
    const int index = page.index();
    for (const PdfAnnotation &a : annotationsOf(page)) {
        if (a.subtype != "Highlight")
            continue;
        const QPointF centre = a.rect.center();
        const std::optional<PdfAnnotationObject> hit = editor.hit(centre, page);
        if (!hit || hit->objectNumber() != a.objectNumber)
            continue;
        if (!QRectF(view.viewport()->rect()).contains(SyntheticInput::toView(view, index, centre)))
            return QStringLiteral("none");
        SyntheticInput::postRelease(view, index, centre);
        SyntheticInput::mouseDown(view, index, centre);
        QString result = QStringLiteral("true");
        const std::optional<PdfAnnotationObject> selected = view.selected();
        if (!selected || selected->objectNumber() != a.objectNumber) {
            QString type = QStringLiteral("nil");
            try {
                if (selected && !selected->read().subtype.isEmpty())
                    type = QString::fromLatin1(selected->read().subtype);
            } catch (const PdfFailure &) {
            }
            result = QStringLiteral("false(%1 sel=%2)").arg(type).arg(selectedCharacters(view));
        }
        SyntheticInput::escape(view);
        return result;
    }
    return QStringLiteral("none");
}

} // namespace

QCoro::Task<> Script::takeFront()
{
    if (frontHeld) {
        CheckWaits::Continuation<> turn;
        frontWaiting.push_back(turn.callback());
        co_await turn;
    }
    frontHeld = true;
    front = true;
    if (model && model->window) {
        TabGroup::bringForward(model->window);
        // The tab just shown lays out on the next turn.
        co_await CheckWaits::turn();
    }
}

void Script::letGoFront()
{
    if (!std::exchange(front, false))
        return;
    if (frontWaiting.empty()) {
        frontHeld = false;
        return;
    }
    // The turn passes straight to the next script, so no third one slips in between.
    const std::function<void()> next = frontWaiting.front();
    frontWaiting.pop_front();
    QTimer::singleShot(0, QCoreApplication::instance(), next);
}

int drive(DocumentModel &model, const PdfPage &page)
{
    AnnotatingPDFView &view = *model.pdfView();
    const int index = page.index();
    view.goToPage(index);
    const QRectF shown = view.fromPage(page.cropBox(), index).intersected(QRectF(view.viewport()->rect()));
    if (view.window() == &view || shown.width() <= 40 || shown.height() <= 40) {
        log(QStringLiteral("drive: page not shown"));
        return 0;
    }
    const qsizetype before = annotationsOf(page).size();

    model.setTool(AnnotationKind::rectangle);
    const QPointF mid = shown.center();
    press(view, offset(mid, -15, -15));
    drag(view, offset(mid, -10, -10));
    drag(view, offset(mid, 15, 10));
    release(view, offset(mid, 15, 10));

    model.setTool(AnnotationKind::note);
    const QPointF corner = shown.topLeft() + QPointF(20, 20);
    press(view, corner);
    release(view, corner);
    SyntheticInput::escape(view);

    std::optional<PdfAnnotationObject> rectangle;
    bool noteMade = false;
    for (const PdfAnnotation &a : annotationsOf(page).mid(before)) {
        if (a.subtype == "Square" && !rectangle)
            rectangle = PdfAnnotationObject(model.pdf, a.objectNumber);
        noteMade = noteMade || a.subtype == "Text";
    }
    const std::optional<AnnotationKind> toolAfterEscape = model.tool();
    log(QStringLiteral("drive: rect %1 note %2 tool_after_escape %3")
            .arg(truth(rectangle.has_value()), truth(noteMade), toolName(toolAfterEscape)));

    bool deleted = false;
    if (rectangle) {
        const QPointF centre = rectangle->read().rect.center();
        SyntheticInput::mouseDown(view, index, centre);
        SyntheticInput::mouseUp(view, index, centre);
        const std::optional<PdfAnnotationObject> selected = view.selected();
        const bool picked = selected && selected->objectNumber() == rectangle->objectNumber();
        SyntheticInput::deleteKey(view);
        deleted = picked && !onPage(*rectangle, page);
    }
    const QString pick = pickHighlight(model, view, page);
    log(QStringLiteral("drive: delete %1 markup_pick %2").arg(truth(deleted), pick));

    int result = int(rectangle.has_value()) + int(noteMade);
    if (toolAfterEscape)
        result -= 10;
    if (rectangle && !deleted)
        result -= 10;
    if (pick.startsWith(QLatin1String("false")))
        result -= 10;
    return result;
}

QCoro::Task<> Script::toolbar()
{
    QWidget *window = model->window;
    QToolBar *bar = document->toolbar ? document->toolbar->toolbar() : nullptr;
    QStringList identifiers;
    if (window && bar)
        for (const QAction *item : bar->actions())
            if (!item->objectName().isEmpty())
                identifiers << item->objectName();
    const QString tools = DocumentToolbar::identifier(DocumentToolbar::ID::tools);
    const QString shapes = DocumentToolbar::identifier(DocumentToolbar::ID::shapes);
    const QString comments = DocumentToolbar::identifier(DocumentToolbar::ID::comments);
    line(QStringLiteral("markup_toolbar ") + truth(identifiers.contains(tools) && identifiers.contains(shapes)));
    if (!window || !bar)
        co_return;

    // The tabs share their group's window: that is the one narrowed.
    const QPointer<QWidget> top = window->window();
    const QRect frame = top->geometry();
    top->resize(900, frame.height());
    if (QLayout *layout = top->layout())
        layout->activate();
    const auto laidOut = CheckWaits::sleep(0.1);
    co_await laidOut;
    if (gone() || !top)
        co_return;

    // An item that does not fit goes to the toolbar's extension menu: its widget is hidden.
    QStringList shownItems;
    if (QToolBar *now = document->toolbar ? document->toolbar->toolbar() : nullptr)
        for (QAction *item : now->actions()) {
            const QWidget *widget = now->widgetForAction(item);
            if (!item->objectName().isEmpty() && (!widget || widget->isVisible()))
                shownItems << item->objectName();
        }
    log(QStringLiteral("toolbar at 900: ") + shownItems.join(u' '));
    line(QStringLiteral("markup_fits_900 ")
         + truth(shownItems.contains(tools) && shownItems.contains(shapes) && shownItems.contains(comments)));
    top->setGeometry(frame);
}

void Script::undoRedo()
{
    line(QStringLiteral("made ") + QString::number(made));
    UndoManager &undo = *document->undoManager();
    line(QStringLiteral("undo_name ") + undo.undoActionName());
    undo.undo();
    line(QStringLiteral("after_undo_redo_name ") + undo.redoActionName());
    undo.redo();
}

} // namespace AnnotateCheck
