#pragma once

// Internal to the page view: its state, shared by the files that implement it.

#include "PdfView.h"
#include "PageHandles.h"
#include "TileRenderer.h"

#include <Pdf/PdfDocument.h>
#include <Pdf/PdfFailure.h>
#include <Pdf/PdfLinks.h>

#include <QElapsedTimer>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <optional>

struct PdfView::Members {
    explicit Members(PdfView *view);

    PdfView *q;
    std::optional<PdfDocument> document;
    int changeListener = 0;
    QList<PdfPageGeometry> geometry;
    std::shared_ptr<PageHandles> pages;

    PdfLayoutOptions options;
    PdfViewLayout layout;
    // What `layout` was made from: a new size of the view alone lays nothing out again.
    QList<QSizeF> laidOutSizes;
    PdfLayoutOptions laidOutOptions;
    int laidOutPage = 0;
    int shownPage = 0; // single-spread modes: the spread of this page is shown
    Zoom zoom = Zoom::explicitScale;
    double scale = 1;
    int fallbackScale = 0; // the tile scale before the last zoom (see TileKey)
    QColor backdrop;
    QColor sheet = Qt::white;
    DrawHook drawHook;
    OverlayHook overlayHook;
    TileRenderer tiles;

    int current = -1;
    QList<int> visible;
    // The page that goToPage showed, current as long as the view stays where it put it.
    std::optional<int> requestedPage;
    QPoint requestedScroll;

    PdfViewSelection selection;
    QList<PdfViewSelection> highlights;
    QColor highlightColour;
    std::optional<PdfViewAnnotation> highlighted;

    QHash<int, QList<PdfAnnotation>> annotations;
    QHash<int, QList<PdfLink>> links;
    QHash<int, QList<PdfWidget>> widgets;
    ExternalLinkHandler linkHandler;

    // A press in progress.
    enum class Unit { character, word, line };
    struct Press {
        int page = 0;
        QPointF start;
        bool moved = false;
        Unit unit = Unit::character;
        PdfTextRange anchor;
        std::optional<PdfLink> link;
        std::optional<PdfWidget> widget;
    };
    std::optional<Press> press;
    // Where the selection the mouse made is anchored; Shift+click extends from here. Any other
    // selection forgets it.
    struct Anchor {
        int page = 0;
        PdfTextRange range;
    };
    std::optional<Anchor> anchor;
    // A selecting drag held past the view's edge scrolls on towards the pointer.
    QTimer edgeScroll;
    QPointF dragPoint;
    QElapsedTimer lastClick;
    QPointF lastClickPosition;
    int clickCount = 0;

    // The open form editor.
    QPointer<QWidget> editor;
    int editorPage = -1;
    PdfWidget editorWidget;

    // In place of the pages while the document is locked.
    QPointer<QLineEdit> password;
    void showPasswordField(bool shown);
    void placePasswordField();

    // Pages and geometry.
    void reset(); // forgets the document and all that was read from it
    PdfPage livePage(int index);
    QSizeF displaySize(int index) const { return geometry[index].displaySize(); }
    QPointF offset() const;
    QRectF pageRect(int index) const;
    // The pages laid out over or about a pixel from `viewArea`, in order, without a walk of all.
    QList<int> pagesNear(const QRectF &viewArea) const;
    QPointF toDisplay(QPointF viewPoint, int page) const; // the page's displayDown points

    // Layout and scrolling.
    void relayout();
    double fitScale() const;
    void updateScrollBars();
    void scrollTo(QPointF contentPoint); // the content point to show at the viewport's top left
    void updateVisible();
    void ensureShown(int page); // single-spread modes: lays out the page's spread
    void request(int page);     // the page navigated to is current while the view stays there

    // Drawing.
    void paint(QPainter &painter);
    void tileArrived(const TileKey &key);
    void paintFallback(QPainter &painter, int page, const QRectF &pageRect, const QRectF &target);
    void paintSelection(QPainter &painter, const PdfViewSelection &selection, const QColor &colour);

    // Input.
    const QList<PdfAnnotation> &annotationsOf(int page);
    const QList<PdfLink> &linksOf(int page);
    const QList<PdfWidget> &widgetsOf(int page);
    std::optional<PdfWidget> widgetAt(int page, QPointF userPoint);
    std::optional<PdfLink> linkAt(int page, QPointF userPoint);
    PdfTextRange unitAt(int page, QPointF viewPoint, Unit unit);
    void select(int fromPage, PdfTextRange from, int toPage, PdfTextRange to);
    void extendPress(QPointF viewPoint); // the press's selection, from its anchor to the point
    bool scrollTowards(QPointF viewPoint); // by how far the point is past the edge; false inside
    std::optional<Anchor> extensionAnchor(int page, PdfTextRange at) const; // Shift+click's
    void follow(const PdfLink &link);
    void openEditor(int page, const PdfWidget &widget);
    void placeEditor();
    void closeEditor();
    void commit(int page, int widget, const QString &value, bool toggle);
    void forget(int page); // drops what the view read from a page
};
