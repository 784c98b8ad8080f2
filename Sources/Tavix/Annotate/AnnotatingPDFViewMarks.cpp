// The annotating view's redaction marks: marking mode's drags, the grips that move and resize
// area marks, the marks drawn over the pages, and "Remove Mark".

#include "AnnotatingPDFView.h"

#include "AnnotatingPDFViewMembers.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QScrollBar>

#include <algorithm>

namespace {

// How near a mark's edge the pointer grips it, in viewport points.
constexpr double gripSlop = 5;

} // namespace

const AnnotatingPDFView::RedactMarks &AnnotatingPDFView::redactMarks() const { return d->redactMarks; }

void AnnotatingPDFView::setRedactMarks(const RedactMarks &marks)
{
    // Stored first, because watchScrolling does nothing while there are no marks. An empty map
    // still reaches drawMarks, which then clears the old drawing.
    d->redactMarks = marks;
    watchScrolling();
    drawMarks();
}

QMap<int, QList<QRectF>> AnnotatingPDFView::redactions() const
{
    QMap<int, QList<QRectF>> out;
    for (auto it = d->redactMarks.cbegin(); it != d->redactMarks.cend(); ++it) {
        // Indexing creates the entry, so a page with an empty list of marks appears in the result
        // with an empty list.
        QList<QRectF> &rects = out[it.key()];
        for (const RedactMark &mark : it.value())
            rects.append(mark.rect);
    }
    return out;
}

QString AnnotatingPDFView::lastMarkCursor() const { return d->lastMarkCursor; }

const PreviewOverlay *AnnotatingPDFView::markOverlay() const { return d->markOverlay ? &*d->markOverlay : nullptr; }

PreviewOverlay &AnnotatingPDFView::Members::marksOverlay()
{
    // Made on first use and then kept; black at 38% opacity lets the page show through the marks.
    if (!markOverlay)
        markOverlay.emplace(q->viewport(), QColor::fromRgbF(0, 0, 0, 0.38), false);
    return *markOverlay;
}

// Drawing.

QList<QRectF> AnnotatingPDFView::markFrames() const
{
    QList<QRectF> frames;
    if (!document() || d->redactMarks.isEmpty())
        return frames;
    // value() gives an empty list for a page without marks and, unlike indexing, adds no entry to
    // the map.
    for (int page : visiblePages())
        for (const RedactMark &mark : d->redactMarks.value(page))
            frames.append(fromPage(mark.rect, page));
    return frames;
}

void AnnotatingPDFView::drawMarks()
{
    const QList<QRectF> frames = markFrames();
    if (frames.isEmpty()) {
        d->marksOverlay().clear();
        return;
    }
    QPainterPath path;
    for (const QRectF &frame : frames)
        path.addRect(frame);
    d->marksOverlay().show(path, Qt::black);
}

void AnnotatingPDFView::watchScrolling()
{
    // The connections are made once, with the first marks, and stay when the marks are removed
    // later; the redraws then just clear the overlay.
    if (!d->scrollWatch.isEmpty() || d->redactMarks.isEmpty())
        return;
    auto redraw = [this] { drawMarks(); };
    d->scrollWatch = {
        connect(this, &PdfView::scaleChanged, this, redraw),
        connect(this, &PdfView::visiblePagesChanged, this, redraw),
        connect(this, &PdfView::layoutChanged, this, redraw),
        connect(this, &PdfView::documentChanged, this, redraw),
        connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, redraw),
        connect(verticalScrollBar(), &QScrollBar::valueChanged, this, redraw),
    };
}

// A new size moves the pages (they are centred) without a scroll.
void AnnotatingPDFView::resizeEvent(QResizeEvent *event)
{
    // The base class goes first, so that the frames are computed from the new layout.
    PdfView::resizeEvent(event);
    if (!d->scrollWatch.isEmpty())
        drawMarks();
}

// Finding marks and grips.

std::optional<AnnotatingPDFView::MarkAt> AnnotatingPDFView::mark(QPointF viewPoint) const
{
    const int page = pageAt(viewPoint);
    if (page < 0)
        return std::nullopt;
    const QPointF pt = toPage(viewPoint, page);
    const QList<RedactMark> marks = d->redactMarks.value(page);
    // Runs from the end because later marks lie on top: with three marks the order is 2, 1, 0.
    for (int i = int(marks.size()) - 1; i >= 0; --i)
        if (marks[i].rect.normalized().contains(pt))
            return MarkAt{page, i};
    return std::nullopt;
}

std::optional<AnnotatingPDFView::GripAt> AnnotatingPDFView::markGrip(QPointF viewPoint) const
{
    if (!document() || d->redactMarks.isEmpty())
        return std::nullopt;
    const int page = pageAt(viewPoint, true);
    if (page < 0)
        return std::nullopt;
    const QPointF pt = toPage(viewPoint, page);
    // Converts the distance from viewport to page units: 5 becomes 2.5 at scale 2 and 10 at scale
    // 0.5. The lower bound of 0.01 prevents a division by zero.
    const double slop = gripSlop / std::max(0.01, scaleFactor());
    // The mark added last takes the pointer; marks of text or whole pages have no grips.
    const QList<RedactMark> marks = d->redactMarks.value(page);
    for (int i = int(marks.size()) - 1; i >= 0; --i) {
        // A mark without grips is skipped and does not block an area mark beneath it.
        if (!marks[i].area)
            continue;
        if (const std::optional<MarkGrip> grip = MarkGrip::at(pt, marks[i].rect, slop))
            return GripAt{page, i, *grip, pt};
    }
    return std::nullopt;
}

QCursor AnnotatingPDFView::cursor(const QString &name)
{
    static const QHash<QString, Qt::CursorShape> shapes = {
        {QStringLiteral("move"), Qt::OpenHandCursor},
        {QStringLiteral("left"), Qt::SizeHorCursor},
        {QStringLiteral("right"), Qt::SizeHorCursor},
        {QStringLiteral("top"), Qt::SizeVerCursor},
        {QStringLiteral("bottom"), Qt::SizeVerCursor},
        {QStringLiteral("topLeft"), Qt::SizeFDiagCursor},
        {QStringLiteral("bottomRight"), Qt::SizeFDiagCursor},
        {QStringLiteral("topRight"), Qt::SizeBDiagCursor},
        {QStringLiteral("bottomLeft"), Qt::SizeBDiagCursor},
    };
    // Names outside the table, such as the "crosshair" that hoverMarks passes, get the cross.
    return QCursor(shapes.value(name, Qt::CrossCursor));
}

void AnnotatingPDFView::Members::hoverMarks(QPointF viewPoint)
{
    const std::optional<GripAt> grip = q->markGrip(viewPoint);
    lastMarkCursor = grip ? grip->grip.cursorName() : QStringLiteral("crosshair");
    q->viewport()->setCursor(cursor(lastMarkCursor));
}

// Marking mode's press, drag and release.

void AnnotatingPDFView::Members::abandonDrags()
{
    // A page of -1 means that no area is being dragged. The marks need no restoring, since a drag
    // writes to them only on release.
    areaPage = -1;
    markDrag.reset();
    previewOverlay().clear();
}

QRectF AnnotatingPDFView::Members::cropBox(int page) const
{
    try {
        return q->page(page).cropBox();
    } catch (const PdfFailure &) {
        // An unreadable page gives an empty rectangle, which draggedRect passes on to the grip as
        // its bounds.
        return {};
    }
}

void AnnotatingPDFView::Members::pressToMark(const PdfViewMouse &mouse)
{
    const int page = q->pageAt(mouse.position, true);
    if (page < 0)
        return;
    q->setFocus(Qt::MouseFocusReason);
    // A grip takes precedence over starting a new area, so pressing on an area mark moves or
    // resizes it.
    const std::optional<GripAt> grip = q->markGrip(mouse.position);
    if (grip && q->document() && grip->index < redactMarks.value(grip->page).size()) {
        // The starting point and the original rectangle are kept for the whole drag; releaseMark
        // also uses the rectangle to recognise the mark.
        markDrag = MarkDrag{grip->page, grip->index, grip->grip, grip->pt, redactMarks[grip->page][grip->index].rect};
        if (grip->grip.isMove())
            q->viewport()->setCursor(Qt::ClosedHandCursor);
        return;
    }
    areaPage = page;
    areaStart = areaEnd = q->toPage(mouse.position, page);
}

// The dragged mark's rectangle with the pointer at `viewPoint`; none once its page is gone.
std::optional<QRectF> AnnotatingPDFView::Members::draggedRect(QPointF viewPoint) const
{
    if (!markDrag || markDrag->page >= q->pageCount())
        return std::nullopt;
    // The offset is measured from the press and applied to the original rectangle, so steps do not
    // add up: from (100, 100) to (110, 95) it is (10, -5), whatever path the pointer took.
    const QPointF by = q->toPage(viewPoint, markDrag->page) - markDrag->start;
    return markDrag->grip.apply(by, markDrag->was, cropBox(markDrag->page));
}

void AnnotatingPDFView::Members::dragMark(const PdfViewMouse &mouse)
{
    // Scrolls first, because the conversions below depend on the scroll position.
    q->autoscroll(mouse.position);
    const QColor label = q->palette().color(QPalette::WindowText);
    QPainterPath path;
    if (markDrag) {
        const std::optional<QRectF> rect = draggedRect(mouse.position);
        if (!rect)
            return;
        path.addRect(q->fromPage(*rect, markDrag->page));
    } else {
        // Both corners are held in the space of the page where the press was, so the start stays
        // fixed to the page while the view scrolls.
        areaEnd = q->toPage(mouse.position, areaPage);
        path.addRect(spanned(q->fromPage(areaStart, areaPage), q->fromPage(areaEnd, areaPage)));
    }
    previewOverlay().show(path, label);
}

void AnnotatingPDFView::Members::releaseMark(const PdfViewMouse &mouse)
{
    if (markDrag) {
        const MarkDrag drag = *markDrag;
        // draggedRect reads markDrag, so it has to run before the reset.
        const std::optional<QRectF> final = draggedRect(mouse.position);
        markDrag.reset();
        previewOverlay().clear();
        // Only the mark pressed, as it was: another command may have changed the marks meanwhile.
        QList<RedactMark> marks = redactMarks.value(drag.page);
        // If the marks shrank from two to one during the drag, index 1 fails the size test and the
        // drag is dropped; the comparison with the old rectangle catches another mark that took
        // the same index.
        if (final && *final != drag.was && drag.index < marks.size() && marks[drag.index].rect == drag.was) {
            // Changes the view's own marks directly; no callback reports a move or resize.
            redactMarks[drag.page][drag.index].rect = *final;
            q->watchScrolling();
            q->drawMarks();
        }
        // Replaces the closed hand of the drag with the cursor for what now lies under the
        // pointer.
        hoverMarks(mouse.position);
        return;
    }
    const int page = areaPage;
    areaEnd = q->toPage(mouse.position, page);
    // The drag is ended before the callback runs, so the owner can change marks or mode from
    // there.
    areaPage = -1;
    previewOverlay().clear();
    if (q->document() && q->onAreaMarked)
        q->onAreaMarked(page, spanned(areaStart, areaEnd));
}

// "Remove Mark".

QMenu *AnnotatingPDFView::menu(QPointF viewPoint)
{
    auto *menu = new QMenu(this);
    if (const std::optional<MarkAt> at = mark(viewPoint)) {
        QAction *item = menu->addAction(tr("Remove Mark"));
        // removeMarkItem expects this order, page and then index, both as int.
        item->setData(QVariantList{at->page, at->index});
        item->setEnabled(item->data().isValid());
        connect(item, &QAction::triggered, this, [this, item] { removeMarkItem(item); });
        menu->addSeparator();
    }
    return menu;
}

void AnnotatingPDFView::removeMarkItem(const QAction *item)
{
    // An item without data gives an empty list and is ignored, as are values of another type.
    const QVariantList data = item->data().toList();
    if (data.size() != 2 || data[0].typeId() != QMetaType::Int || data[1].typeId() != QMetaType::Int)
        return;
    if (onRemoveMark)
        onRemoveMark(data[0].toInt(), data[1].toInt());
}

void AnnotatingPDFView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *shown = menu(event->pos());
    if (shown->isEmpty()) {
        // A menu that is never shown never closes, so WA_DeleteOnClose would not free it.
        delete shown;
        return;
    }
    shown->setAttribute(Qt::WA_DeleteOnClose);
    // popup returns at once, so the menu has to outlive this method and deletes itself on closing.
    shown->popup(event->globalPos());
}
