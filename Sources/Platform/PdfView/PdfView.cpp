#include "PdfView.h"

#include "PdfViewMembers.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

constexpr int tileSize = 512;            // device pixels
constexpr double placeholderSide = 160;  // device pixels along the page's long side
constexpr double minScale = 0.1, maxScale = 10, zoomStep = 1.25;

int scaleKey(double scale) { return int(std::lround(scale * 1000)); }

// Draws a region of a page at a scale, through the draw hook when there is one. Worker threads.
// The tile has the pixel format of the page's render and of the themes, so that what the hook
// draws is copied, not converted; it is not cleared, as the page covers it and the hook paints
// the whole region. The plain page drawn onto the tile itself is rendered in place.
QImage drawRegion(const PdfView::DrawHook &hook, const PdfPage &page, const QRectF &region, double scale)
{
    PdfRenderOptions options;
    options.scale = scale;
    options.region = region;
    if (!hook)
        return page.render(options);
    QImage image(int(std::lround(region.width() * scale)), int(std::lround(region.height() * scale)), QImage::Format_RGB32);
    if (image.isNull())
        return {};
    QPainter painter(&image);
    painter.scale(scale, scale);
    painter.translate(-region.topLeft());
    const QTransform onTile = painter.transform();
    const PdfPageDrawing drawing{page, region, scale, [&](QPainter &p) {
                                     const bool inPlace = p.device() == &image && p.transform() == onTile && !p.hasClipping() &&
                                                          p.opacity() == 1 && p.compositionMode() == QPainter::CompositionMode_SourceOver;
                                     if (!inPlace || !page.render(options, image))
                                         p.drawImage(region, page.render(options));
                                 }};
    hook(painter, drawing);
    return image;
}

} // namespace

PdfView::Members::Members(PdfView *view)
    : q(view), tiles(view, [this](const TileKey &key) { tileArrived(key); })
{
    edgeScroll.setInterval(40);
    QObject::connect(&edgeScroll, &QTimer::timeout, view, [this] {
        if (press && QGuiApplication::mouseButtons() & Qt::LeftButton && scrollTowards(dragPoint))
            extendPress(dragPoint);
        else
            edgeScroll.stop();
    });
}

PdfView::PdfView(QWidget *parent) : QAbstractScrollArea(parent), d(std::make_unique<Members>(this))
{
    d->backdrop = palette().color(QPalette::Window);
    d->highlightColour = QColor(255, 220, 0, 110);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    // Every frame paints the whole view (backdrop, pages), so Qt need not paint what lies behind.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
}

PdfView::~PdfView()
{
    // The form editor's signals reach the view's state, which goes first.
    delete d->editor.data();
    if (d->document)
        d->document->removeChangeListener(d->changeListener);
}

// Document.

void PdfView::setDocument(const PdfDocument &document)
{
    d->reset();
    d->document = document;
    // Edits of the document's annotations, made anywhere, redraw their page here.
    d->changeListener = d->document->addChangeListener([this](int page) {
        QMetaObject::invokeMethod(this, [this, page] {
            if (page == PdfDocument::allPages)
                reloadPages();
            else
                redrawPage(page);
        });
    });
    d->pages = std::make_shared<PageHandles>(document);
    const int count = document.pageCount();
    d->geometry.reserve(count);
    for (int i = 0; i < count; ++i) {
        try {
            d->geometry.append(document.pageGeometry(i));
        } catch (const PdfFailure &) {
            d->geometry.append(PdfPageGeometry(QRectF(0, 0, 612, 792), QRectF(0, 0, 612, 792), 0));
        }
    }
    d->relayout();
    d->scrollTo(QPointF(0, 0));
    d->updateVisible();
    d->showPasswordField(document.isLocked());
    emit documentChanged();
}

void PdfView::reloadPages()
{
    if (!d->document)
        return;
    const PdfDocument document = *d->document;
    const std::optional<PdfViewPlace> kept = place();
    setDocument(document);
    if (kept)
        goTo(*kept);
}

void PdfView::clearDocument()
{
    d->reset();
    d->showPasswordField(false);
    d->relayout();
    d->updateVisible();
    emit documentChanged();
}

void PdfView::Members::reset()
{
    tiles.clear();
    closeEditor();
    if (document)
        document->removeChangeListener(changeListener);
    document.reset();
    pages.reset();
    geometry.clear();
    annotations.clear();
    links.clear();
    widgets.clear();
    selection = {};
    anchor.reset();
    highlights.clear();
    highlighted.reset();
    press.reset();
    requestedPage.reset();
    shownPage = 0;
    fallbackScale = 0;
}

const PdfDocument *PdfView::document() const { return d->document ? &*d->document : nullptr; }

int PdfView::pageCount() const { return int(d->geometry.size()); }

PdfPage PdfView::page(int index) const
{
    if (!d->document)
        throw PdfFailure{PdfFailure::Kind::noSuchPage, index, {}};
    return d->livePage(index);
}

PdfPage PdfView::Members::livePage(int index) { return pages->get(index); }

// Layout.

PdfLayoutOptions PdfView::layoutOptions() const { return d->options; }

void PdfView::setLayoutOptions(const PdfLayoutOptions &options)
{
    if (options == d->options)
        return;
    d->options = options;
    if (d->current >= 0)
        d->shownPage = d->current;
    d->relayout();
    emit layoutChanged();
}

void PdfView::setDisplayMode(PdfDisplayMode mode)
{
    PdfLayoutOptions o = d->options;
    o.mode = mode;
    setLayoutOptions(o);
}

void PdfView::setDisplayDirection(PdfDisplayDirection direction)
{
    PdfLayoutOptions o = d->options;
    o.direction = direction;
    setLayoutOptions(o);
}

void PdfView::setDisplaysAsBook(bool book)
{
    PdfLayoutOptions o = d->options;
    o.displaysAsBook = book;
    setLayoutOptions(o);
}

void PdfView::setPageGap(double points)
{
    PdfLayoutOptions o = d->options;
    o.gap = std::max(0.0, points);
    setLayoutOptions(o);
}

const PdfViewLayout &PdfView::pageLayout() const { return d->layout; }

double PdfView::Members::fitScale() const
{
    const QSizeF largest = layout.largestSpread();
    const QSize view = q->viewport()->size();
    if (largest.isEmpty() || view.isEmpty())
        return scale;
    const bool vertical = options.direction == PdfDisplayDirection::vertical;
    const double across = vertical ? view.width() / largest.width() : view.height() / largest.height();
    if (zoom == Zoom::fitWidth)
        return std::clamp(across, minScale, maxScale);
    return std::clamp(std::min(view.width() / largest.width(), view.height() / largest.height()), minScale, maxScale);
}

void PdfView::Members::relayout()
{
    // Keep the page point at the viewport's centre where it is; a view at its start stays there
    // (a fitting view made small and then sized would otherwise open inside its first page).
    const bool atStart = q->horizontalScrollBar()->value() == 0 && q->verticalScrollBar()->value() == 0;
    const QPointF centre = QRectF(q->viewport()->rect()).center();
    const int anchorPage = q->pageAt(centre, true);
    const QPointF anchor = anchorPage >= 0 ? toDisplay(centre, anchorPage) : QPointF();

    QList<QSizeF> sizes;
    sizes.reserve(geometry.size());
    for (int i = 0; i < geometry.size(); ++i)
        sizes.append(displaySize(i));
    if (sizes != laidOutSizes || options != laidOutOptions || shownPage != laidOutPage || sizes.isEmpty()) {
        layout = PdfViewLayout(sizes, options, shownPage);
        laidOutSizes = std::move(sizes);
        laidOutOptions = options;
        laidOutPage = shownPage;
    }
    const double oldScale = scale;
    if (zoom != Zoom::explicitScale)
        scale = fitScale();
    if (scale != oldScale)
        fallbackScale = scaleKey(oldScale * q->viewport()->devicePixelRatioF());
    updateScrollBars();
    if (atStart)
        scrollTo(QPointF(0, 0));
    else if (anchorPage >= 0 && layout.contains(anchorPage)) {
        const QPointF content = layout.pageRect(anchorPage).topLeft() * scale + anchor * scale;
        scrollTo(content - centre);
    }
    // Tiles are kept for a few screens' worth of pages around the view, not for every page seen:
    // a page the reader comes back to is drawn again.
    const QSizeF device = QSizeF(q->viewport()->size()) * q->viewport()->devicePixelRatioF();
    tiles.setBudget(std::clamp(qint64(6 * 4 * device.width() * device.height()), qint64(32) << 20, qint64(128) << 20));
    q->viewport()->update();
    placeEditor();
    updateVisible();
    if (scale != oldScale)
        emit q->scaleChanged(scale);
}

void PdfView::Members::updateScrollBars()
{
    const QSizeF content = layout.size() * scale;
    const QSize view = q->viewport()->size();
    QScrollBar *h = q->horizontalScrollBar(), *v = q->verticalScrollBar();
    h->setRange(0, std::max(0, int(std::ceil(content.width())) - view.width()));
    v->setRange(0, std::max(0, int(std::ceil(content.height())) - view.height()));
    h->setPageStep(view.width());
    v->setPageStep(view.height());
}

void PdfView::Members::scrollTo(QPointF content)
{
    q->horizontalScrollBar()->setValue(int(std::lround(content.x())));
    q->verticalScrollBar()->setValue(int(std::lround(content.y())));
}

QPointF PdfView::Members::offset() const
{
    const QSizeF content = layout.size() * scale;
    const QSize view = q->viewport()->size();
    const double x = content.width() < view.width() ? (view.width() - content.width()) / 2 : -q->horizontalScrollBar()->value();
    const double y = content.height() < view.height() ? (view.height() - content.height()) / 2 : -q->verticalScrollBar()->value();
    return {x, y};
}

QRectF PdfView::Members::pageRect(int index) const
{
    const QRectF r = layout.pageRect(index);
    if (r.isEmpty())
        return {};
    // Pages start on whole device pixels, so that tiles meet without seams.
    const double dpr = q->viewport()->devicePixelRatioF();
    const QPointF origin = r.topLeft() * scale + offset();
    return QRectF(std::round(origin.x() * dpr) / dpr, std::round(origin.y() * dpr) / dpr, r.width() * scale,
                  r.height() * scale);
}

QList<int> PdfView::Members::pagesNear(const QRectF &viewArea) const
{
    // A pixel's margin for the rounding of pageRect.
    const double margin = 1 / scale;
    const QRectF area((viewArea.topLeft() - offset()) / scale, viewArea.size() / scale);
    return layout.pagesIn(area.adjusted(-margin, -margin, margin, margin));
}

QPointF PdfView::Members::toDisplay(QPointF viewPoint, int page) const
{
    return (viewPoint - pageRect(page).topLeft()) / scale;
}

void PdfView::Members::request(int page)
{
    requestedPage = page;
    requestedScroll = QPoint(q->horizontalScrollBar()->value(), q->verticalScrollBar()->value());
    updateVisible();
}

void PdfView::Members::ensureShown(int page)
{
    if (layout.contains(page))
        return;
    shownPage = page;
    relayout();
}

void PdfView::Members::updateVisible()
{
    const QRectF view = q->viewport()->rect();
    QList<int> now;
    int best = -1;
    double bestArea = 0;
    for (int i : pagesNear(view)) {
        const QRectF r = pageRect(i).intersected(view);
        if (r.isEmpty())
            continue;
        now.append(i);
        const double area = r.width() * r.height();
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    const QPoint scroll(q->horizontalScrollBar()->value(), q->verticalScrollBar()->value());
    if (requestedPage && (scroll != requestedScroll || !now.contains(*requestedPage)))
        requestedPage.reset();
    if (requestedPage)
        best = *requestedPage;
    if (best < 0 && !geometry.isEmpty())
        best = std::clamp(shownPage, 0, int(geometry.size()) - 1);
    placeEditor();
    if (now != visible) {
        visible = now;
        emit q->visiblePagesChanged();
    }
    if (best != current) {
        current = best;
        if (best >= 0 && options.mode != PdfDisplayMode::singlePage && options.mode != PdfDisplayMode::twoUp)
            shownPage = best;
        emit q->currentPageChanged(best);
    }
}

// Zoom and colours.

double PdfView::scaleFactor() const { return d->scale; }

void PdfView::setScaleFactor(double scale)
{
    scale = std::clamp(scale, minScale, maxScale);
    d->zoom = Zoom::explicitScale;
    if (scale == d->scale)
        return;
    // The page point at the centre stays there.
    const QPointF centre = QRectF(viewport()->rect()).center();
    const int anchorPage = pageAt(centre, true);
    const QPointF anchor = anchorPage >= 0 ? d->toDisplay(centre, anchorPage) : QPointF();
    d->fallbackScale = scaleKey(d->scale * viewport()->devicePixelRatioF());
    d->scale = scale;
    d->updateScrollBars();
    if (anchorPage >= 0)
        d->scrollTo(d->layout.pageRect(anchorPage).topLeft() * scale + anchor * scale - centre);
    viewport()->update();
    d->placeEditor();
    d->updateVisible();
    emit scaleChanged(scale);
}

PdfView::Zoom PdfView::zoom() const { return d->zoom; }

void PdfView::setZoom(Zoom zoom)
{
    d->zoom = zoom;
    d->relayout();
}

void PdfView::zoomIn() { setScaleFactor(d->scale * zoomStep); }

void PdfView::zoomOut() { setScaleFactor(d->scale / zoomStep); }

void PdfView::setBackdrop(const QColor &colour)
{
    d->backdrop = colour;
    viewport()->update();
}

QColor PdfView::backdrop() const { return d->backdrop; }

void PdfView::setSheetColor(const QColor &colour)
{
    d->sheet = colour;
    viewport()->update();
}

QColor PdfView::sheetColor() const { return d->sheet; }

// Navigation.

void PdfView::goToPage(int page)
{
    if (page < 0 || page >= pageCount())
        return;
    d->ensureShown(page);
    const QRectF r = d->layout.pageRect(page);
    const double gap = d->options.gap;
    if (d->options.direction == PdfDisplayDirection::vertical)
        d->scrollTo(QPointF(horizontalScrollBar()->value(), (r.top() - gap) * d->scale));
    else
        d->scrollTo(QPointF((r.left() - gap) * d->scale, verticalScrollBar()->value()));
    d->request(page);
}

void PdfView::goTo(int page, std::optional<double> left, std::optional<double> top)
{
    if (page < 0 || page >= pageCount())
        return;
    if (!top) {
        goToPage(page);
        if (!left)
            return;
    }
    d->ensureShown(page);
    const PdfPageGeometry &g = d->geometry[page];
    const QPointF user(left.value_or(g.cropBox().left()), top.value_or(g.cropBox().bottom()));
    const QPointF shown = d->layout.pageRect(page).topLeft() + g.map(user, PdfSpace::user, PdfSpace::displayDown);
    QPointF target(horizontalScrollBar()->value(), verticalScrollBar()->value());
    if (left)
        target.setX(shown.x() * d->scale);
    if (top)
        target.setY(shown.y() * d->scale);
    d->scrollTo(target);
    d->request(page);
}

std::optional<PdfViewPlace> PdfView::place() const
{
    const int page = currentPage();
    if (page < 0)
        return std::nullopt;
    return PdfViewPlace{page, toPage(QPointF(0, 0), page)};
}

void PdfView::goTo(const PdfViewPlace &place) { goTo(place.page, place.point.x(), place.point.y()); }

void PdfView::goTo(int page, const QRectF &rect)
{
    if (page < 0 || page >= pageCount())
        return;
    d->ensureShown(page);
    const QRectF shown = d->geometry[page].mapRect(rect, PdfSpace::user, PdfSpace::displayDown)
                             .translated(d->layout.pageRect(page).topLeft());
    const QRectF content(shown.topLeft() * d->scale, shown.size() * d->scale);
    const QSizeF view = viewport()->size();
    QPointF target(horizontalScrollBar()->value(), verticalScrollBar()->value());
    auto axis = [](double start, double length, double at, double span) {
        if (start >= at && start + length <= at + span)
            return at;
        if (length > span)
            return start + length / 2 - span / 2;
        return start < at ? start : start + length - span;
    };
    target.setX(axis(content.left(), content.width(), target.x(), view.width()));
    target.setY(axis(content.top(), content.height(), target.y(), view.height()));
    d->scrollTo(target);
    d->request(page);
}

void PdfView::autoscroll(QPointF viewPoint)
{
    const QSize view = viewport()->size();
    auto beyond = [](double at, int span) { return at < 0 ? at : at > span ? at - span : 0.0; };
    const QPointF by(beyond(viewPoint.x(), view.width()), beyond(viewPoint.y(), view.height()));
    if (by.isNull())
        return;
    d->scrollTo(QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()) + by);
}

int PdfView::currentPage() const { return d->current; }

QList<int> PdfView::visiblePages() const { return d->visible; }

int PdfView::pageAt(QPointF viewPoint, bool nearest) const
{
    for (int i : d->pagesNear(QRectF(viewPoint, QSizeF(0, 0))))
        if (d->pageRect(i).contains(viewPoint))
            return i;
    return nearest ? d->layout.pageNearest((viewPoint - d->offset()) / d->scale) : -1;
}

QRectF PdfView::pageRect(int page) const { return d->pageRect(page); }

QPointF PdfView::toPage(QPointF viewPoint, int page) const
{
    if (page < 0 || page >= pageCount())
        return {};
    return d->geometry[page].map(d->toDisplay(viewPoint, page), PdfSpace::displayDown, PdfSpace::user);
}

QPointF PdfView::fromPage(QPointF pagePoint, int page) const
{
    if (page < 0 || page >= pageCount())
        return {};
    return d->pageRect(page).topLeft() + d->geometry[page].map(pagePoint, PdfSpace::user, PdfSpace::displayDown) * d->scale;
}

QRectF PdfView::fromPage(const QRectF &rect, int page) const
{
    if (page < 0 || page >= pageCount())
        return {};
    const QRectF shown = d->geometry[page].mapRect(rect, PdfSpace::user, PdfSpace::displayDown);
    return QRectF(d->pageRect(page).topLeft() + shown.topLeft() * d->scale, shown.size() * d->scale);
}

// Drawing.

void PdfView::setDrawHook(DrawHook hook)
{
    d->drawHook = std::move(hook);
    redrawPages();
}

void PdfView::setOverlayHook(OverlayHook hook)
{
    d->overlayHook = std::move(hook);
    viewport()->update();
}

void PdfView::redrawPage(int page)
{
    d->tiles.invalidate(page);
    d->forget(page);
    viewport()->update();
}

void PdfView::redrawPages()
{
    d->tiles.invalidateAll();
    d->annotations.clear();
    d->links.clear();
    d->widgets.clear();
    viewport()->update();
}

void PdfView::Members::forget(int page)
{
    annotations.remove(page);
    links.remove(page);
    widgets.remove(page);
}

void PdfView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    d->paint(painter);
}

void PdfView::Members::paint(QPainter &painter)
{
    const QRectF view = q->viewport()->rect();
    painter.fillRect(view, backdrop);
    if (!document || geometry.isEmpty())
        return;
    tiles.beginFrame();
    const double dpr = q->viewport()->devicePixelRatioF();
    const double rs = scale * dpr;
    const bool vertical = options.direction == PdfDisplayDirection::vertical;
    // Tiles a viewport's length ahead and behind are rendered early, at a lower priority.
    const QRectF ahead = vertical ? view.adjusted(0, -view.height(), 0, view.height())
                                  : view.adjusted(-view.width(), 0, view.width(), 0);
    QSet<TileKey> wanted;
    QSet<int> kept;
    const DrawHook hook = drawHook;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i : pagesNear(ahead)) {
        const QRectF r = pageRect(i);
        if (r.isEmpty() || !r.intersects(ahead))
            continue;
        const bool shown = r.intersects(view);
        kept.insert(i);
        const std::shared_ptr<PageHandles> handles = pages;
        const QSizeF size = displaySize(i);

        // The placeholder: the whole page, small, first.
        const double ps = placeholderSide / std::max({size.width(), size.height(), 1.0});
        const TileKey placeholder{i, scaleKey(ps), -1, -1};
        wanted.insert(placeholder);
        tiles.request(placeholder, shown ? 3 : 1,
                      [hook, handles, i, size, ps] {
                          return drawRegion(hook, handles->get(i), QRectF(QPointF(0, 0), size), ps);
                      });

        // The tiles at this scale that cover the part of the page in (or ahead of) the view.
        const int width = int(std::lround(size.width() * rs)), height = int(std::lround(size.height() * rs));
        const QRectF need = (shown ? view : ahead).intersected(r).translated(-r.topLeft());
        if (need.isEmpty() || width <= 0 || height <= 0)
            continue;
        const int x0 = std::max(0, int(need.left() * dpr) / tileSize), y0 = std::max(0, int(need.top() * dpr) / tileSize);
        const int x1 = std::min((width - 1) / tileSize, int(need.right() * dpr) / tileSize);
        const int y1 = std::min((height - 1) / tileSize, int(need.bottom() * dpr) / tileSize);
        struct Piece {
            QRectF target;
            const QImage *image;
        };
        QList<Piece> pieces;
        bool complete = true;
        for (int ty = y0; ty <= y1; ++ty) {
            for (int tx = x0; tx <= x1; ++tx) {
                const QRect pixels(tx * tileSize, ty * tileSize, std::min(tileSize, width - tx * tileSize),
                                   std::min(tileSize, height - ty * tileSize));
                const TileKey key{i, scaleKey(rs), tx, ty};
                wanted.insert(key);
                const QRectF region(pixels.x() / rs, pixels.y() / rs, pixels.width() / rs, pixels.height() / rs);
                tiles.request(key, shown ? 2 : 0,
                              [hook, handles, i, region, rs] { return drawRegion(hook, handles->get(i), region, rs); });
                if (!shown)
                    continue;
                const QImage *image = tiles.find(key);
                if (!image || image->isNull())
                    image = nullptr, complete = false;
                pieces.append({QRectF(r.topLeft() + QPointF(pixels.topLeft()) / dpr, QSizeF(pixels.size()) / dpr), image});
            }
        }
        if (!shown)
            continue;
        // Where tiles are missing: the page sheet, the placeholder over it, old tiles over that.
        if (!complete) {
            painter.fillRect(r, sheet);
            if (const QImage *image = tiles.find(placeholder); image && !image->isNull())
                painter.drawImage(r, *image);
            for (const Piece &piece : pieces)
                if (!piece.image)
                    paintFallback(painter, i, r, piece.target);
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        for (const Piece &piece : pieces)
            if (piece.image)
                painter.drawImage(piece.target, *piece.image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    }
    tiles.keepOnly(wanted);

    // Page handles of pages far away are let go (their drawings with them).
    for (const PdfViewSelection::Part &part : selection.parts)
        kept.insert(part.page);
    if (editor)
        kept.insert(editorPage);
    pages->keepOnly(kept, 16);

    for (const PdfViewSelection &h : highlights)
        paintSelection(painter, h, highlightColour);
    paintSelection(painter, selection, QColor(0, 110, 230, 80));
    if (highlighted && highlighted->page >= 0 && highlighted->page < geometry.size()) {
        const QRectF frame = q->fromPage(highlighted->rect, highlighted->page).adjusted(-2, -2, 2, 2);
        painter.setPen(QPen(q->palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(frame);
    }
    if (overlayHook) {
        painter.save();
        overlayHook(painter);
        painter.restore();
    }
}

// A tile that arrives repaints the part of the view it shows, and nothing while it shows nowhere
// (a tile drawn ahead of the scroll). The page's small picture and tiles of an older scale stand
// in across the page, so they repaint all of it that is shown.
void PdfView::Members::tileArrived(const TileKey &key)
{
    if (key.page < 0 || key.page >= geometry.size())
        return;
    const QRectF page = pageRect(key.page);
    QRectF area = page;
    const double dpr = q->viewport()->devicePixelRatioF();
    if (key.x >= 0 && key.scale == scaleKey(scale * dpr))
        area = page.intersected(QRectF(page.topLeft() + QPointF(key.x, key.y) * tileSize / dpr,
                                       QSizeF(tileSize, tileSize) / dpr));
    const QRect shown = area.toAlignedRect().intersected(q->viewport()->rect());
    if (!shown.isEmpty())
        q->viewport()->update(shown);
}

// Until a tile of the new scale arrives, the tiles drawn at the scale before stand in for it.
void PdfView::Members::paintFallback(QPainter &painter, int page, const QRectF &pageRect, const QRectF &target)
{
    if (fallbackScale <= 0)
        return;
    const double old = fallbackScale / 1000.0;                   // device pixels per point
    const double toOld = old / scale;                             // from logical pixels to old tile pixels
    const QRectF need = target.translated(-pageRect.topLeft());   // logical pixels from the page's corner
    const int x0 = std::max(0, int(need.left() * toOld) / tileSize), x1 = int(need.right() * toOld) / tileSize;
    const int y0 = std::max(0, int(need.top() * toOld) / tileSize), y1 = int(need.bottom() * toOld) / tileSize;
    painter.save();
    painter.setClipRect(target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int ty = y0; ty <= y1; ++ty)
        for (int tx = x0; tx <= x1; ++tx)
            if (const QImage *image = tiles.find({page, fallbackScale, tx, ty}); image && !image->isNull())
                painter.drawImage(QRectF(pageRect.topLeft() + QPointF(tx, ty) * tileSize / toOld,
                                         QSizeF(image->size()) / toOld),
                                  *image);
    painter.restore();
}

void PdfView::Members::paintSelection(QPainter &painter, const PdfViewSelection &s, const QColor &colour)
{
    for (const PdfViewSelection::Part &part : s.parts) {
        if (part.page < 0 || part.page >= geometry.size() || !pageRect(part.page).intersects(q->viewport()->rect()))
            continue;
        PdfSelection lines;
        try {
            lines = livePage(part.page).selection(part.range);
        } catch (const PdfFailure &) {
            continue;
        }
        for (const QRectF &line : lines.lineRects)
            painter.fillRect(q->fromPage(line, part.page), colour);
    }
}

int PdfView::pendingTiles() const { return d->tiles.pendingCount(); }

qint64 PdfView::cachedBytes() const { return d->tiles.bytes(); }

void PdfView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    d->relayout();
    d->placePasswordField();
}

void PdfView::scrollContentsBy(int, int)
{
    viewport()->update();
    d->updateVisible();
}
