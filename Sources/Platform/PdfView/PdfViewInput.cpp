// The page view's input: mouse and keys, text selection, links and form filling.

#include "PdfView.h"

#include "PdfViewMembers.h"
#include "TextHits.h"

#include <Pdf/PdfForms.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyleHints>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// A press that moves further than this is a drag, not a click.
constexpr double dragDistance = 3;

bool externalScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

bool hiddenAnnotation(const PdfAnnotation &a)
{
    return a.flags & (PdfAnnotation::hidden | PdfAnnotation::noView) || a.subtype == "Popup" || !a.displayed;
}

} // namespace

// Selection.

PdfViewSelection PdfView::currentSelection() const { return d->selection; }

void PdfView::setCurrentSelection(const PdfViewSelection &selection)
{
    if (selection == d->selection)
        return;
    d->anchor.reset();
    d->selection = selection;
    viewport()->update();
    emit selectionChanged();
}

void PdfView::clearSelection() { setCurrentSelection({}); }

QString PdfView::text(const PdfViewSelection &selection) const
{
    QStringList parts;
    for (const PdfViewSelection::Part &part : selection.parts) {
        try {
            parts.append(d->livePage(part.page).selection(part.range).string);
        } catch (const PdfFailure &) {
        }
    }
    return parts.join(QLatin1Char('\n'));
}

void PdfView::copy() const
{
    const QString selected = text(d->selection);
    if (!selected.isEmpty())
        QGuiApplication::clipboard()->setText(selected);
}

void PdfView::selectAll()
{
    PdfViewSelection all;
    for (int i = 0; i < pageCount(); ++i) {
        try {
            if (const int length = int(d->livePage(i).text().string().size()); length > 0)
                all.parts.append(PdfViewSelection::Part{i, {0, length}});
        } catch (const PdfFailure &) {
        }
    }
    setCurrentSelection(all);
}

void PdfView::setHighlights(const QList<PdfViewSelection> &selections, const QColor &colour)
{
    d->highlights = selections;
    d->highlightColour = colour;
    viewport()->update();
}

const QList<PdfViewSelection> &PdfView::highlights() const { return d->highlights; }

PdfTextRange PdfView::Members::unitAt(int page, QPointF viewPoint, Unit unit)
{
    const PdfPageText text = livePage(page).text();
    const QPointF shown = toDisplay(viewPoint, page);
    const PdfPageGeometry &g = geometry[page];
    if (unit == Unit::character)
        return {TextHits::caret(text, g, shown), 0};
    const int index = TextHits::character(text, g, shown);
    if (index < 0)
        return {};
    return unit == Unit::word ? TextHits::word(text, index) : TextHits::line(text, index);
}

void PdfView::Members::select(int fromPage, PdfTextRange from, int toPage, PdfTextRange to)
{
    if (toPage < fromPage || (toPage == fromPage && to.start < from.start)) {
        std::swap(fromPage, toPage);
        std::swap(from, to);
    }
    PdfViewSelection s;
    for (int p = fromPage; p <= toPage; ++p) {
        int start = 0, end = 0;
        try {
            end = int(livePage(p).text().string().size());
        } catch (const PdfFailure &) {
            continue;
        }
        if (p == fromPage)
            start = from.start;
        if (p == toPage)
            end = std::max(to.end(), p == fromPage ? from.end() : 0);
        if (end > start)
            s.parts.append(PdfViewSelection::Part{p, {start, end - start}});
    }
    q->setCurrentSelection(s);
}

void PdfView::Members::extendPress(QPointF viewPoint)
{
    const int page = q->pageAt(viewPoint, true);
    if (page < 0)
        return;
    PdfTextRange focus;
    try {
        focus = unitAt(page, viewPoint, press->unit);
    } catch (const PdfFailure &) {
        return;
    }
    select(press->page, press->anchor, page, focus);
    anchor = Anchor{press->page, press->anchor};
}

bool PdfView::Members::scrollTowards(QPointF viewPoint)
{
    const QRect area = q->viewport()->rect();
    const auto past = [](double at, int low, int high) {
        return at < low ? int(std::floor(at)) - low : at > high ? int(std::ceil(at)) - high : 0;
    };
    const int dx = past(viewPoint.x(), area.left(), area.right());
    const int dy = past(viewPoint.y(), area.top(), area.bottom());
    if (dx == 0 && dy == 0)
        return false;
    q->horizontalScrollBar()->setValue(q->horizontalScrollBar()->value() + dx);
    q->verticalScrollBar()->setValue(q->verticalScrollBar()->value() + dy);
    return true;
}

std::optional<PdfView::Members::Anchor> PdfView::Members::extensionAnchor(int page, PdfTextRange at) const
{
    if (anchor && anchor->page < geometry.size())
        return anchor;
    if (selection.parts.isEmpty())
        return std::nullopt;
    // A selection made otherwise (found text, Select All) keeps its end away from the click.
    const PdfViewSelection::Part &first = selection.parts.first(), &last = selection.parts.last();
    if (page < first.page || (page == first.page && at.start < first.range.start))
        return Anchor{last.page, {last.range.end(), 0}};
    return Anchor{first.page, {first.range.start, 0}};
}

// Annotations, links and widgets.

const QList<PdfAnnotation> &PdfView::Members::annotationsOf(int page)
{
    auto it = annotations.find(page);
    if (it == annotations.end()) {
        QList<PdfAnnotation> list;
        try {
            list = livePage(page).annotations();
        } catch (const PdfFailure &) {
        }
        it = annotations.insert(page, list);
    }
    return *it;
}

const QList<PdfLink> &PdfView::Members::linksOf(int page)
{
    auto it = links.find(page);
    if (it == links.end()) {
        QList<PdfLink> list;
        try {
            list = PdfLinks::of(livePage(page));
        } catch (const PdfFailure &) {
        }
        it = links.insert(page, list);
    }
    return *it;
}

const QList<PdfWidget> &PdfView::Members::widgetsOf(int page)
{
    auto it = widgets.find(page);
    if (it == widgets.end()) {
        QList<PdfWidget> list;
        try {
            list = livePage(page).widgets();
        } catch (const PdfFailure &) {
        }
        it = widgets.insert(page, list);
    }
    return *it;
}

std::optional<PdfViewAnnotation> PdfView::annotationAt(QPointF viewPoint) const
{
    const int page = pageAt(viewPoint);
    if (page < 0)
        return std::nullopt;
    const QPointF user = toPage(viewPoint, page);
    const QList<PdfAnnotation> &list = d->annotationsOf(page);
    for (auto it = list.crbegin(); it != list.crend(); ++it)
        if (!hiddenAnnotation(*it) && it->rect.contains(user))
            return PdfViewAnnotation{page, it->objectNumber, it->subtype, it->rect};
    return std::nullopt;
}

void PdfView::setHighlightedAnnotation(std::optional<PdfViewAnnotation> annotation)
{
    d->highlighted = std::move(annotation);
    viewport()->update();
}

std::optional<PdfViewAnnotation> PdfView::highlightedAnnotation() const { return d->highlighted; }

std::optional<PdfWidget> PdfView::Members::widgetAt(int page, QPointF user)
{
    const QList<PdfAnnotation> &all = annotationsOf(page);
    const QList<PdfWidget> &list = widgetsOf(page);
    for (auto it = list.crbegin(); it != list.crend(); ++it) {
        if (!it->rect.contains(user))
            continue;
        const auto a = std::find_if(all.cbegin(), all.cend(), [&](const PdfAnnotation &x) {
            return x.objectNumber == it->objectNumber;
        });
        if (a != all.cend() && hiddenAnnotation(*a))
            continue;
        return *it;
    }
    return std::nullopt;
}

std::optional<PdfLink> PdfView::Members::linkAt(int page, QPointF user)
{
    const QList<PdfLink> &list = linksOf(page);
    for (auto it = list.crbegin(); it != list.crend(); ++it)
        if (it->rect.contains(user))
            return *it;
    return std::nullopt;
}

void PdfView::setExternalLinkHandler(ExternalLinkHandler handler) { d->linkHandler = std::move(handler); }

void PdfView::Members::follow(const PdfLink &link)
{
    if (link.destination) {
        const PdfDestination &dest = *link.destination;
        if (dest.page < 0 || dest.page >= geometry.size())
            return;
        if (dest.point)
            q->goTo(dest.page, dest.point->x(), dest.point->y());
        else
            q->goToPage(dest.page);
        return;
    }
    const QUrl url(link.uri.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || !externalScheme(url))
        return;
    if (linkHandler) {
        linkHandler(url);
        return;
    }
    // Asked without a nested event loop: the answer opens the address later.
    auto *box = new QMessageBox(QMessageBox::Question, PdfView::tr("Open Link"),
                                PdfView::tr("Open “%1”?").arg(url.toDisplayString()), QMessageBox::Open | QMessageBox::Cancel,
                                q);
    box->setInformativeText(PdfView::tr("The link leads out of this document."));
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, q, [url](int result) {
        if (result == QMessageBox::Open)
            QDesktopServices::openUrl(url);
    });
    box->open();
}

// Form fields.

QWidget *PdfView::formEditor() const { return d->editor; }

void PdfView::Members::commit(int page, int widget, const QString &value, bool toggle)
{
    QList<int> changed;
    try {
        const PdfPage p = livePage(page);
        changed = toggle ? PdfForms::toggle(p, widget) : PdfForms::setValue(p, widget, value);
    } catch (const PdfFailure &) {
        return;
    }
    if (changed.isEmpty())
        return;
    for (int c : changed)
        q->redrawPage(c);
    q->redrawPage(page);
    emit q->formFieldChanged(page, widget);
}

void PdfView::Members::openEditor(int page, const PdfWidget &widget)
{
    closeEditor();
    std::optional<PdfFieldInfo> info;
    try {
        info = PdfForms::field(livePage(page), widget.objectNumber);
    } catch (const PdfFailure &) {
    }
    if (!info || info->readOnly)
        return;
    const int number = widget.objectNumber;
    QWidget *made = nullptr;
    if (info->type == PdfWidget::Type::text && info->multiline) {
        auto *edit = new QPlainTextEdit(q->viewport());
        edit->setPlainText(info->value);
        QObject::connect(edit, &QPlainTextEdit::textChanged, q,
                         [this, edit, page, number] { commit(page, number, edit->toPlainText(), false); });
        made = edit;
    } else if (info->type == PdfWidget::Type::text) {
        auto *edit = new QLineEdit(info->value, q->viewport());
        if (info->maxLength > 0)
            edit->setMaxLength(info->maxLength);
        QObject::connect(edit, &QLineEdit::textEdited, q,
                         [this, page, number](const QString &text) { commit(page, number, text, false); });
        QObject::connect(edit, &QLineEdit::returnPressed, q, [this] { closeEditor(); });
        made = edit;
    } else if (info->type == PdfWidget::Type::comboBox || info->type == PdfWidget::Type::listBox) {
        auto *box = new QComboBox(q->viewport());
        box->addItems(info->choices);
        box->setEditable(info->editableChoice);
        box->setCurrentText(info->value);
        QObject::connect(box, &QComboBox::textActivated, q,
                         [this, page, number](const QString &text) { commit(page, number, text, false); });
        made = box;
    } else {
        return;
    }
    editor = made;
    editorPage = page;
    editorWidget = widget;
    placeEditor();
    made->show();
    made->setFocus(Qt::MouseFocusReason);
}

void PdfView::Members::placeEditor()
{
    if (!editor)
        return;
    const QRect r = q->fromPage(editorWidget.rect, editorPage).toAlignedRect();
    editor->setGeometry(r);
    QFont font = editor->font();
    if (!qobject_cast<QPlainTextEdit *>(editor.data()))
        font.setPixelSize(std::max(8, int(r.height() * 0.6)));
    editor->setFont(font);
}

void PdfView::Members::closeEditor()
{
    if (!editor)
        return;
    QWidget *old = editor;
    editor = nullptr;
    editorPage = -1;
    old->hide();
    old->deleteLater();
    q->setFocus(Qt::OtherFocusReason);
}

// Mouse.

void PdfView::mouseDown(const PdfViewMouse &mouse)
{
    d->closeEditor();
    d->press.reset();
    d->edgeScroll.stop();
    const int page = pageAt(mouse.position);
    if (page < 0) {
        clearSelection();
        return;
    }
    Members::Press press;
    press.page = page;
    press.start = mouse.position;
    const QPointF user = toPage(mouse.position, page);
    if (const std::optional<PdfWidget> widget = d->widgetAt(page, user)) {
        press.widget = widget;
        d->press = press;
        if (widget->type == PdfWidget::Type::text || widget->type == PdfWidget::Type::comboBox
            || widget->type == PdfWidget::Type::listBox)
            d->openEditor(page, *widget);
        return;
    }
    press.unit = mouse.clickCount >= 3 ? Members::Unit::line
        : mouse.clickCount == 2        ? Members::Unit::word
                                       : Members::Unit::character;
    PdfTextRange at;
    try {
        at = d->unitAt(page, mouse.position, press.unit);
    } catch (const PdfFailure &) {
    }
    // Shift+click moves the selection's free end here, and a drag goes on moving it.
    if (mouse.modifiers & Qt::ShiftModifier) {
        if (const std::optional<Members::Anchor> from = d->extensionAnchor(page, at)) {
            press.page = from->page;
            press.anchor = from->range;
            press.moved = true;
            d->press = press;
            d->extendPress(mouse.position);
            return;
        }
    }
    press.link = d->linkAt(page, user);
    press.anchor = at;
    d->press = press;
    if (press.anchor.length > 0)
        setCurrentSelection({{{page, press.anchor}}});
    else
        clearSelection();
    d->anchor = Members::Anchor{page, press.anchor};
}

void PdfView::mouseDragged(const PdfViewMouse &mouse)
{
    if (!d->press)
        return;
    Members::Press &press = *d->press;
    if (QLineF(press.start, mouse.position).length() > dragDistance)
        press.moved = true;
    if (press.widget || !press.moved)
        return;
    // Past the view's edge the page scrolls towards the pointer, and on while it is held there.
    d->dragPoint = mouse.position;
    if (d->scrollTowards(mouse.position)) {
        if (!d->edgeScroll.isActive())
            d->edgeScroll.start();
    } else
        d->edgeScroll.stop();
    d->extendPress(mouse.position);
}

void PdfView::mouseUp(const PdfViewMouse &mouse)
{
    d->edgeScroll.stop();
    if (!d->press)
        return;
    const Members::Press press = *d->press;
    d->press.reset();
    if (press.moved)
        return;
    const int page = pageAt(mouse.position);
    if (page != press.page)
        return;
    const QPointF user = toPage(mouse.position, page);
    if (press.widget) {
        const std::optional<PdfWidget> widget = d->widgetAt(page, user);
        if (widget && widget->objectNumber == press.widget->objectNumber
            && (widget->type == PdfWidget::Type::checkBox || widget->type == PdfWidget::Type::radioButton))
            d->commit(page, widget->objectNumber, {}, true);
        return;
    }
    if (press.link) {
        const std::optional<PdfLink> link = d->linkAt(page, user);
        if (link && link->objectNumber == press.link->objectNumber)
            d->follow(*link);
    }
}

void PdfView::mouseMoved(const PdfViewMouse &mouse)
{
    Qt::CursorShape shape = Qt::ArrowCursor;
    const int page = pageAt(mouse.position);
    if (page >= 0) {
        const QPointF user = toPage(mouse.position, page);
        if (const std::optional<PdfWidget> widget = d->widgetAt(page, user))
            shape = widget->type == PdfWidget::Type::text ? Qt::IBeamCursor : Qt::PointingHandCursor;
        else if (d->linkAt(page, user))
            shape = Qt::PointingHandCursor;
        else {
            try {
                if (TextHits::onText(d->livePage(page).text(), d->geometry[page], d->toDisplay(mouse.position, page)))
                    shape = Qt::IBeamCursor;
            } catch (const PdfFailure &) {
            }
        }
    }
    viewport()->setCursor(shape);
}

// Keys.

bool PdfView::keyDown(const PdfViewKey &key)
{
    const QKeyCombination combination(key.modifiers, Qt::Key(key.key));
    if (QKeySequence(combination) == QKeySequence(QKeySequence::Copy)) {
        copy();
        return true;
    }
    QScrollBar *v = verticalScrollBar(), *h = horizontalScrollBar();
    const bool single = d->options.mode == PdfDisplayMode::singlePage || d->options.mode == PdfDisplayMode::twoUp;
    const int spread = d->layout.spreadOf(std::max(0, d->current));
    auto turn = [&](int by) {
        const int next = spread + by;
        if (single && next >= 0 && next < d->layout.spreadCount()) {
            goToPage(d->layout.spread(next).first());
            return true;
        }
        return false;
    };
    const bool back = key.key == Qt::Key_PageUp || (key.key == Qt::Key_Space && key.modifiers & Qt::ShiftModifier);
    switch (key.key) {
    case Qt::Key_Up: v->triggerAction(QAbstractSlider::SliderSingleStepSub); return true;
    case Qt::Key_Down: v->triggerAction(QAbstractSlider::SliderSingleStepAdd); return true;
    case Qt::Key_Left:
        if (h->maximum() == 0 && turn(-1))
            return true;
        h->triggerAction(QAbstractSlider::SliderSingleStepSub);
        return true;
    case Qt::Key_Right:
        if (h->maximum() == 0 && turn(1))
            return true;
        h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Space:
        if (back) {
            if (v->value() == v->minimum() && turn(-1))
                return true;
            v->triggerAction(QAbstractSlider::SliderPageStepSub);
        } else {
            if (v->value() == v->maximum() && turn(1))
                return true;
            v->triggerAction(QAbstractSlider::SliderPageStepAdd);
        }
        return true;
    case Qt::Key_Home:
        if (single)
            goToPage(0);
        v->setValue(v->minimum());
        return true;
    case Qt::Key_End:
        if (single && pageCount() > 0)
            goToPage(pageCount() - 1);
        v->setValue(v->maximum());
        return true;
    default:
        return false;
    }
}

// The widget's own events.

void PdfView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QPointF position = event->position();
    const bool again = d->lastClick.isValid() && d->lastClick.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval()
        && QLineF(position, d->lastClickPosition).length() < QGuiApplication::styleHints()->startDragDistance();
    d->clickCount = again ? std::min(d->clickCount + 1, 3) : 1;
    d->lastClick.start();
    d->lastClickPosition = position;
    mouseDown({position, d->clickCount, event->modifiers()});
}

void PdfView::mouseDoubleClickEvent(QMouseEvent *event) { mousePressEvent(event); }

void PdfView::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        mouseDragged({event->position(), d->clickCount, event->modifiers()});
    else
        mouseMoved({event->position(), 0, event->modifiers()});
}

void PdfView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        mouseUp({event->position(), d->clickCount, event->modifiers()});
    else
        QAbstractScrollArea::mouseReleaseEvent(event);
}

void PdfView::keyPressEvent(QKeyEvent *event)
{
    if (!keyDown({event->key(), event->text(), event->modifiers()}))
        QAbstractScrollArea::keyPressEvent(event);
}

void PdfView::wheelEvent(QWheelEvent *event)
{
    // Pages laid out in a row scroll sideways with an ordinary wheel.
    if (d->options.direction == PdfDisplayDirection::horizontal && event->angleDelta().x() == 0
        && verticalScrollBar()->maximum() == 0) {
        QWheelEvent turned(event->position(), event->globalPosition(), QPoint(event->pixelDelta().y(), 0),
                           QPoint(event->angleDelta().y(), 0), event->buttons(), event->modifiers(), event->phase(),
                           event->inverted());
        QCoreApplication::sendEvent(horizontalScrollBar(), &turned);
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}
