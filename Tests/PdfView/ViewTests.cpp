#include "ViewTestSupport.h"

#include <Pdf/PdfLinks.h>
#include <PdfView/PdfView.h>

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QWheelEvent>

#include <atomic>
#include <functional>
#include <latch>

#include <gtest/gtest.h>

namespace {

const QList<QByteArray> lines = {"Hello brave new world", "Second line here"};

// Pages of 200 × 200 points with two lines of text each.
PdfDocument textDocument(int pages)
{
    return PdfDocument::fromBytes(makePdf(QList<QByteArray>(pages, textContent(lines))));
}

// A view of `width` × `height` viewport pixels without frame or scroll bars, gap 8, scale 1.
struct View {
    PdfView view;
    View(const PdfDocument &doc, int width = 400, int height = 300) { showView(view, doc, width, height); }
    // The viewport point over the middle of character `index` of `page`.
    QPointF character(int page, int index, double along = 0.5)
    {
        const QRectF r = view.page(page).text().characterBounds(index);
        return view.fromPage(QPointF(r.left() + r.width() * along, r.center().y()), page);
    }
    QPointF centre(int page, const QRectF &userRect) { return view.fromPage(userRect.center(), page); }
    void click(QPointF at, int count = 1)
    {
        view.mouseDown({at, count, {}});
        view.mouseUp({at, count, {}});
    }
};

} // namespace

TEST(PdfView, LayoutsPlacePagesWhereExpected)
{
    View v(textDocument(4));
    ASSERT_EQ(v.view.viewport()->size(), QSize(400, 300));
    // Continuous: one column, centred across the 400 pixels (216 wide with the gaps).
    EXPECT_EQ(v.view.pageRect(0), QRectF(100, 8, 200, 200));
    EXPECT_EQ(v.view.pageRect(1), QRectF(100, 216, 200, 200));
    EXPECT_EQ(v.view.visiblePages(), (QList<int>{0, 1}));

    v.view.setDisplayMode(PdfDisplayMode::twoUpContinuous);
    v.view.setDisplaysAsBook(true);
    v.view.goToPage(0);
    // The cover on the right, then spreads of two; 424 pixels wide, so the view scrolls across.
    v.view.horizontalScrollBar()->setValue(0);
    EXPECT_EQ(v.view.horizontalScrollBar()->maximum(), 24);
    EXPECT_EQ(v.view.pageRect(0).topLeft(), QPointF(216, 8));
    EXPECT_EQ(v.view.pageRect(1).topLeft(), QPointF(8, 216));
    EXPECT_EQ(v.view.pageRect(2).topLeft(), QPointF(216, 216));

    v.view.setLayoutOptions({PdfDisplayMode::singlePageContinuous, PdfDisplayDirection::horizontal, false, 8});
    v.view.goToPage(0);
    EXPECT_EQ(v.view.pageRect(0), QRectF(8, 50, 200, 200));
    EXPECT_EQ(v.view.pageRect(1), QRectF(216, 50, 200, 200));
    // A row of pages scrolls sideways with an ordinary wheel.
    QWheelEvent wheel(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(v.view.viewport(), &wheel);
    EXPECT_GT(v.view.horizontalScrollBar()->value(), 0);

    v.view.setLayoutOptions({PdfDisplayMode::singlePage, PdfDisplayDirection::vertical, false, 8});
    v.view.goToPage(2);
    EXPECT_TRUE(v.view.pageRect(1).isEmpty());
    EXPECT_EQ(v.view.pageRect(2), QRectF(100, 50, 200, 200));
    EXPECT_EQ(v.view.currentPage(), 2);
    EXPECT_EQ(v.view.visiblePages(), QList<int>{2});
    // Page Down in single-page mode turns to the next page.
    EXPECT_TRUE(v.view.keyDown({Qt::Key_PageDown, {}, {}}));
    EXPECT_EQ(v.view.currentPage(), 3);
}

TEST(PdfView, ZoomFitsAndKeepsThePlace)
{
    View v(textDocument(3));
    QSignalSpy scaled(&v.view, &PdfView::scaleChanged);
    v.view.setZoom(PdfView::Zoom::fitWidth);
    EXPECT_DOUBLE_EQ(v.view.scaleFactor(), 400.0 / 216);
    v.view.setZoom(PdfView::Zoom::fitPage);
    EXPECT_DOUBLE_EQ(v.view.scaleFactor(), 300.0 / 216);
    EXPECT_EQ(scaled.size(), 2);

    v.view.setScaleFactor(2);
    v.view.goToPage(1);
    const QPointF centre(200, 150);
    const QPointF before = v.view.toPage(centre, 1);
    v.view.zoomIn();
    EXPECT_DOUBLE_EQ(v.view.scaleFactor(), 2.5);
    EXPECT_EQ(v.view.zoom(), PdfView::Zoom::explicitScale);
    const QPointF after = v.view.toPage(centre, 1);
    EXPECT_NEAR(after.x(), before.x(), 1);
    EXPECT_NEAR(after.y(), before.y(), 1);
    EXPECT_EQ(v.view.pageAt(centre), 1);
}

TEST(PdfView, GoingToPagesAndScrollingReportPages)
{
    View v(textDocument(6));
    QSignalSpy current(&v.view, &PdfView::currentPageChanged);
    QSignalSpy visible(&v.view, &PdfView::visiblePagesChanged);
    EXPECT_EQ(v.view.currentPage(), 0);

    v.view.goToPage(4);
    EXPECT_EQ(v.view.currentPage(), 4);
    ASSERT_EQ(current.size(), 1);
    EXPECT_EQ(current[0][0].toInt(), 4);
    EXPECT_EQ(visible.size(), 1);
    EXPECT_EQ(v.view.pageRect(4).top(), 8); // the page's top under the gap
    EXPECT_EQ(v.view.visiblePages(), (QList<int>{4, 5}));

    // Scrolling by hand: the page that fills most of the view is current.
    v.view.verticalScrollBar()->setValue(int(v.view.pageRect(1).top() + v.view.verticalScrollBar()->value()) - 170);
    EXPECT_EQ(v.view.visiblePages(), (QList<int>{0, 1}));
    EXPECT_EQ(v.view.currentPage(), 0);
    v.view.verticalScrollBar()->setValue(v.view.verticalScrollBar()->value() + 100);
    EXPECT_EQ(v.view.currentPage(), 1);
    EXPECT_EQ(current.last()[0].toInt(), 1);

    // The last page cannot reach the top of the view, yet going there makes it current.
    v.view.goToPage(5);
    EXPECT_EQ(v.view.currentPage(), 5);
    v.view.goTo(2, QRectF(20, 20, 50, 20));
    EXPECT_TRUE(QRectF(v.view.viewport()->rect()).contains(v.view.fromPage(QRectF(20, 20, 50, 20), 2)));
    v.view.goTo(3, 0.0, 200.0);
    EXPECT_NEAR(v.view.fromPage(QPointF(0, 200), 3).y(), 0, 1);
}

TEST(PdfView, DragSelectsTheWordsUnderIt)
{
    View v(textDocument(2));
    QSignalSpy changed(&v.view, &PdfView::selectionChanged);
    // From the left half of "b" to the right half of the "w" ending "new".
    v.view.mouseDown({v.character(0, 6, 0.3)});
    v.view.mouseDragged({v.character(0, 10, 0.5)});
    v.view.mouseDragged({v.character(0, 14, 0.8)});
    v.view.mouseUp({v.character(0, 14, 0.8)});
    EXPECT_EQ(v.view.text(v.view.currentSelection()), QStringLiteral("brave new"));
    EXPECT_GE(changed.size(), 1);

    // Backwards, onto the next page: ranges on both pages, in page order.
    v.view.mouseDown({v.character(1, 4, 0.9)});
    v.view.mouseDragged({v.character(0, 37, 0.1)});
    v.view.mouseUp({v.character(0, 37, 0.1)});
    const PdfViewSelection s = v.view.currentSelection();
    ASSERT_EQ(s.parts.size(), 2);
    EXPECT_EQ(s.parts[0].page, 0);
    EXPECT_EQ(v.view.text(s), QStringLiteral("e\nHello"));

    v.view.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("e\nHello"));
    // A plain click clears the selection.
    v.click(v.character(0, 2));
    EXPECT_TRUE(v.view.currentSelection().isEmpty());
}

TEST(PdfView, ShiftClickMovesTheSelectionsFreeEnd)
{
    struct Case {
        const char *name;
        std::function<void(View &)> before;
        int page, index;
        double along;
        QString selected;
    };
    const auto drag = [](int from, int to) {
        return [from, to](View &v) {
            v.view.mouseDown({v.character(0, from, 0.3)});
            v.view.mouseDragged({v.character(0, to, 0.8)});
            v.view.mouseUp({v.character(0, to, 0.8)});
        };
    };
    const auto given = [](int start, int length) {
        return [start, length](View &v) { v.view.setCurrentSelection({{{0, {start, length}}}}); };
    };
    const QList<Case> cases = {
        {"after a dragged selection", drag(6, 10), 0, 14, 0.8, "brave new"},
        {"before it, from where the drag began", drag(6, 10), 0, 2, 0.3, "llo "},
        {"onto the next page", drag(12, 14), 1, 4, 0.8, "new world\nSecond line here\nHello"},
        {"after a click that selected nothing", [](View &v) { v.click(v.character(0, 6, 0.3)); }, 0, 14, 0.8,
         "brave new"},
        {"after a selection made by the program", given(6, 5), 0, 17, 0.8, "brave new wo"},
        {"before one, keeping its end", given(6, 5), 0, 2, 0.3, "llo brave"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        View v(textDocument(2), 400, 500);
        c.before(v);
        const QPointF at = v.character(c.page, c.index, c.along);
        v.view.mouseDown({at, 1, Qt::ShiftModifier});
        v.view.mouseUp({at, 1, Qt::ShiftModifier});
        EXPECT_EQ(v.view.text(v.view.currentSelection()), c.selected);
    }

    // A drag that begins with Shift goes on moving the same end.
    View v(textDocument(1));
    drag(6, 10)(v);
    v.view.mouseDown({v.character(0, 14, 0.8), 1, Qt::ShiftModifier});
    v.view.mouseDragged({v.character(0, 20, 0.8), 1, Qt::ShiftModifier});
    v.view.mouseUp({v.character(0, 20, 0.8), 1, Qt::ShiftModifier});
    EXPECT_EQ(v.view.text(v.view.currentSelection()), QStringLiteral("brave new world"));
    // Without a selection, Shift+click is a click.
    v.view.clearSelection();
    v.view.mouseDown({v.character(0, 14, 0.8), 1, Qt::ShiftModifier});
    v.view.mouseUp({v.character(0, 14, 0.8), 1, Qt::ShiftModifier});
    EXPECT_TRUE(v.view.currentSelection().isEmpty());
}

TEST(PdfView, DraggingPastTheEdgeScrollsAndTheSelectionFollows)
{
    View v(textDocument(4));
    QScrollBar *bar = v.view.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 200);
    v.view.mouseDown({v.character(0, 6, 0.3)});
    // Inside the view nothing scrolls.
    v.view.mouseDragged({QPointF(200, 290)});
    EXPECT_EQ(bar->value(), 0);
    // Below the bottom edge (299) the page scrolls by how far the pointer is past it.
    v.view.mouseDragged({QPointF(200, 320)});
    EXPECT_EQ(bar->value(), 21);
    v.view.mouseDragged({QPointF(200, 420)});
    EXPECT_EQ(bar->value(), 142);
    const PdfViewSelection down = v.view.currentSelection();
    ASSERT_FALSE(down.parts.isEmpty());
    EXPECT_EQ(down.parts.first().page, 0);
    EXPECT_EQ(down.parts.last().page, v.view.pageAt(QPointF(200, 420), true));
    EXPECT_GE(down.parts.last().page, 1);
    EXPECT_TRUE(v.view.text(down).startsWith(QStringLiteral("brave new world\nSecond line here\n")));
    // Above the top edge it scrolls back.
    v.view.mouseDragged({QPointF(200, -30)});
    EXPECT_EQ(bar->value(), 112);
    v.view.mouseUp({QPointF(200, -30)});
    // Released, the view stays.
    v.view.mouseMoved({QPointF(200, 420)});
    EXPECT_EQ(bar->value(), 112);
}

TEST(PdfView, DoubleClickSelectsAWordTripleClickALine)
{
    View v(textDocument(1));
    v.click(v.character(0, 17), 2);
    EXPECT_EQ(v.view.text(v.view.currentSelection()), QStringLiteral("world"));
    // Dragging after a double click goes word by word.
    v.view.mouseDown({v.character(0, 17), 2, {}});
    v.view.mouseDragged({v.character(0, 7), 2, {}});
    v.view.mouseUp({v.character(0, 7), 2, {}});
    EXPECT_EQ(v.view.text(v.view.currentSelection()), QStringLiteral("brave new world"));
    v.click(v.character(0, 25), 3);
    EXPECT_EQ(v.view.text(v.view.currentSelection()), QStringLiteral("Second line here"));
}

TEST(PdfView, ATileDrawnAheadOfTheViewDoesNotRepaintIt)
{
    // Pages of 200 points in a view 300 high: page 2 lies a little below the view, where its tiles
    // are drawn ahead of the scroll. Its drawings wait until the view has settled; their arrival
    // then shows nothing new.
    auto gate = std::make_shared<std::latch>(1);
    std::atomic<bool> waiting = false;
    View v(textDocument(4));
    v.view.setDrawHook([gate, &waiting](QPainter &painter, const PdfPageDrawing &drawing) {
        if (drawing.page.index() == 2) {
            waiting = true;
            gate->wait();
        }
        drawing.drawPlain(painter);
    });
    v.view.goToPage(0);
    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            count += event->type() == QEvent::Paint;
            return false;
        }
    } paints;
    v.view.viewport()->installEventFilter(&paints);
    v.view.viewport()->repaint();
    ASSERT_TRUE(waitFor([&] { return waiting.load(); }));
    QTest::qWait(200); // what arrived before page 2 is shown
    const int settled = paints.count;
    ASSERT_GT(settled, 0);
    gate->count_down();
    ASSERT_TRUE(waitFor([&] { return v.view.pendingTiles() == 0; }));
    QTest::qWait(200);
    EXPECT_EQ(paints.count, settled);
    v.view.viewport()->removeEventFilter(&paints);
}

TEST(PdfView, PagesDrawnMatchADirectRender)
{
    // Drawn without a hook, through a hook that draws the plain page, and through one that draws a
    // picture of its own (an inverted render, as a theme does): the tiles show what the render
    // gives, every pixel, on tiles that start inside the page as well as at its corner.
    const auto inverted = [](QPainter &painter, const PdfPageDrawing &drawing) {
        PdfRenderOptions options;
        options.scale = drawing.scale;
        options.region = drawing.region;
        QImage image = drawing.page.render(options);
        image.invertPixels();
        painter.drawImage(drawing.region, image);
    };
    const struct {
        const char *name;
        PdfView::DrawHook hook;
        bool inverts;
    } cases[] = {
        {"no hook", {}, false},
        {"the plain page", [](QPainter &painter, const PdfPageDrawing &drawing) { drawing.drawPlain(painter); }, false},
        {"a picture of the hook's own", inverted, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        View v(PdfDocument::open(fixture("two-column.pdf")), 700, 900);
        v.view.setDrawHook(c.hook);
        v.view.setScaleFactor(1);
        v.view.goToPage(0);
        ASSERT_TRUE(waitFor([&] {
            v.view.viewport()->repaint();
            return v.view.pendingTiles() == 0;
        }));
        const QImage shown = v.view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect r = v.view.pageRect(0).toRect().intersected(v.view.viewport()->rect());
        QImage direct = v.view.page(0).render().convertToFormat(QImage::Format_RGB32);
        if (c.inverts)
            direct.invertPixels();
        ASSERT_GT(r.height(), 500);
        ASSERT_GT(r.width(), 512) << "more than one tile across";
        EXPECT_EQ(shown.copy(r), direct.copy(QRect(QPoint(0, 0), r.size())));
    }
}

TEST(PdfView, TilesAreKeptForAFewScreensNotForEveryPageSeen)
{
    // Pages of 200 points at scale 4 in a view of 400 × 300 pixels: each stop draws about 3 MB,
    // and a few screens' worth is well under the least the cache keeps (32 MB).
    View v(textDocument(60));
    v.view.setScaleFactor(4);
    qint64 most = 0;
    for (int page = 0; page < 60; ++page) {
        v.view.goToPage(page);
        ASSERT_TRUE(waitFor([&] {
            v.view.viewport()->repaint();
            return v.view.pendingTiles() == 0;
        }));
        most = std::max(most, v.view.cachedBytes());
    }
    EXPECT_GT(most, qint64(24) << 20) << "the pages seen fill the cache";
    EXPECT_LE(most, (qint64(32) << 20) + (qint64(4) << 20)) << "no more than the budget and one screen's tiles";
}

TEST(PdfView, DrawHookDrawsPagesOnWorkerThreads)
{
    View v(textDocument(1));
    std::atomic<bool> onGuiThread = false;
    QThread *gui = QThread::currentThread();
    v.view.setDrawHook([&](QPainter &painter, const PdfPageDrawing &drawing) {
        if (QThread::currentThread() == gui)
            onGuiThread = true;
        drawing.drawPlain(painter);
        // A tint over the page's lower half (displayDown y from 100).
        painter.fillRect(QRectF(0, 100, 200, 100), QColor(0, 0, 255));
    });
    ASSERT_TRUE(waitFor([&] {
        v.view.viewport()->repaint();
        return v.view.pendingTiles() == 0;
    }));
    const QImage shown = v.view.viewport()->grab().toImage();
    const QRectF page = v.view.pageRect(0);
    EXPECT_EQ(shown.pixelColor((page.topLeft() + QPointF(5, 150)).toPoint()), QColor(0, 0, 255));
    EXPECT_EQ(shown.pixelColor((page.topLeft() + QPointF(5, 5)).toPoint()), QColor(Qt::white));
    EXPECT_FALSE(onGuiThread);
}

TEST(PdfView, AnnotationsAreFoundByObjectNumber)
{
    View v(PdfDocument::open(fixture("annotations.pdf")), 700, 900);
    const QList<PdfAnnotation> all = v.view.page(0).annotations();
    auto find = [&](const char *subtype) {
        return *std::find_if(all.begin(), all.end(), [&](const PdfAnnotation &a) { return a.subtype == subtype; });
    };
    const PdfAnnotation highlight = find("Highlight"), square = find("Square");
    v.view.goTo(0, highlight.rect);
    const std::optional<PdfViewAnnotation> hit = v.view.annotationAt(v.centre(0, highlight.rect));
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->objectNumber, highlight.objectNumber);
    EXPECT_EQ(hit->subtype, "Highlight");
    EXPECT_EQ(hit->page, 0);
    // The square is hidden: nothing of it is hit.
    v.view.goTo(0, square.rect);
    const std::optional<PdfViewAnnotation> hidden = v.view.annotationAt(v.centre(0, square.rect));
    EXPECT_TRUE(!hidden || hidden->objectNumber != square.objectNumber);
    EXPECT_FALSE(v.view.annotationAt(QPointF(-5, -5)).has_value());
}

TEST(PdfView, LinksGoInsideTheDocumentOrToTheHandlerOnlyForWebAndMail)
{
    const QList<QByteArray> targets = {
        "/Dest [5 0 R /XYZ 0 100 0]",
        "/A << /S /URI /URI (https://example.org/) >>",
        "/A << /S /URI /URI (mailto:someone@example.org) >>",
        "/A << /S /URI /URI (file:///etc/passwd) >>",
        "/A << /S /Launch /F (/usr/bin/xterm) >>",
        "/A << /S /URI /URI (javascript:alert\\(1\\)) >>",
    };
    QList<QByteArray> objects;
    QByteArray refs;
    for (int i = 0; i < targets.size(); ++i) {
        objects << "<< /Type /Annot /Subtype /Link /Rect [" + QByteArray::number(30 * i) + " 0 " + QByteArray::number(30 * i + 25)
                + " 40] " + targets[i] + " >>";
        refs += QByteArray::number(11 + i) + " 0 R ";
    }
    View v(PdfDocument::fromBytes(makePdf({"", "", "", ""}, {}, "/Annots [" + refs + "]", objects)));
    QList<QUrl> opened;
    v.view.setExternalLinkHandler([&](const QUrl &url) { opened.append(url); });
    const QList<PdfLink> links = PdfLinks::of(v.view.page(0));
    ASSERT_EQ(links.size(), targets.size());
    for (const PdfLink &link : links) {
        v.view.goTo(0, link.rect);
        v.click(v.centre(0, link.rect));
    }
    EXPECT_EQ(opened, (QList<QUrl>{QUrl("https://example.org/"), QUrl("mailto:someone@example.org")}));
    // The first link went to page 2 (object 5), so the others were clicked after going back.
    v.view.goToPage(0);
    v.click(v.centre(0, links[0].rect));
    EXPECT_EQ(v.view.currentPage(), 2);
}

TEST(PdfView, FormFieldsAreFilledThroughTheView)
{
    View v(PdfDocument::open(fixture("annotations.pdf")), 700, 900);
    QSignalSpy changed(&v.view, &PdfView::formFieldChanged);
    const QList<PdfWidget> widgets = v.view.page(0).widgets();
    const PdfWidget name = widgets[0], box = widgets[1];

    v.view.goTo(0, box.rect);
    v.click(v.centre(0, box.rect));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][1].toInt(), box.objectNumber);
    EXPECT_EQ(v.view.page(0).widgets()[1].value, QStringLiteral("Off"));

    v.view.goTo(0, name.rect);
    v.view.mouseDown({v.centre(0, name.rect)});
    auto *edit = qobject_cast<QLineEdit *>(v.view.formEditor());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("Ada Lovelace"));
    QTest::keyClicks(edit, QStringLiteral("!"));
    EXPECT_EQ(v.view.page(0).widgets()[0].value, QStringLiteral("Ada Lovelace!"));
    EXPECT_EQ(changed.size(), 2);
    // A press elsewhere closes the editor.
    v.view.mouseDown({QPointF(1, 1)});
    EXPECT_EQ(v.view.formEditor(), nullptr);
}

namespace {

// `pages` blank pages of 200 × 200 points and one text field with a widget on the first page and
// one on the last, both showing the value "Ada".
PdfDocument repeatedFieldDocument(int pages)
{
    const int field = 3 + 2 * pages, first = field + 1, last = field + 2;
    QList<QByteArray> objects;
    objects << "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + QByteArray::number(field)
                   + " 0 R] /DA (/Helv 20 Tf 0 g) /DR << /Font << /Helv << /Type /Font /Subtype /Type1 "
                     "/BaseFont /Helvetica >> >> >> >> >>";
    QByteArray kids;
    for (int i = 0; i < pages; ++i)
        kids += QByteArray::number(3 + i) + " 0 R ";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    for (int i = 0; i < pages; ++i) {
        QByteArray annots;
        if (i == 0 || i == pages - 1)
            annots = "/Annots [" + QByteArray::number(i == 0 ? first : last) + " 0 R]";
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents "
                       + QByteArray::number(3 + pages + i) + " 0 R " + annots + " >>";
    }
    for (int i = 0; i < pages; ++i)
        objects << "<< /Length 0 >>\nstream\n\nendstream";
    objects << "<< /FT /Tx /T (name) /V (Ada) /DA (/Helv 20 Tf 0 g) /Kids [" + QByteArray::number(first) + " 0 R "
                   + QByteArray::number(last) + " 0 R] >>";
    for (int page : {0, pages - 1})
        objects << "<< /Type /Annot /Subtype /Widget /Parent " + QByteArray::number(field) + " 0 R /P "
                       + QByteArray::number(3 + page) + " 0 R /Rect [20 80 180 120] /F 4 >>";
    return PdfDocument::fromBytes(PDFBytes::file(objects));
}

} // namespace

TEST(PdfView, AFieldChangedOnOnePageIsRedrawnOnEveryPageThatShowsIt)
{
    const int pages = 40;
    View v(repeatedFieldDocument(pages), 300, 250);
    auto settle = [&] {
        return waitFor([&] {
            v.view.viewport()->repaint();
            return v.view.pendingTiles() == 0;
        });
    };
    const int last = pages - 1;
    auto grabLast = [&] {
        return v.view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(
            v.view.pageRect(last).toRect().intersected(v.view.viewport()->rect()));
    };
    v.view.goToPage(last);
    ASSERT_TRUE(settle());
    const QImage before = grabLast();
    // Back to the first page past every other one, so that the view lets go of the last page.
    for (int page = last - 1; page >= 0; --page) {
        v.view.goToPage(page);
        ASSERT_TRUE(settle());
    }

    const PdfWidget widget = v.view.page(0).widgets().value(0);
    v.view.mouseDown({v.centre(0, widget.rect)});
    auto *edit = qobject_cast<QLineEdit *>(v.view.formEditor());
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("Grace"));
    v.view.mouseDown({QPointF(1, 1)});

    v.view.goToPage(last);
    ASSERT_TRUE(settle());
    const QImage after = grabLast();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_NE(after, before) << "the last page still shows the old value";
    const QImage direct = v.view.page(last).render().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(after, direct.copy(QRect(QPoint(0, 0), after.size())));
}

TEST(PdfView, HighlightsAndTheOverlayDrawAbovePages)
{
    View v(textDocument(1));
    v.view.setBackdrop(QColor(40, 40, 40));
    v.view.setSheetColor(QColor(250, 240, 210));
    const PdfPage page = v.view.page(0);
    const PdfViewSelection hello{{{0, {0, 5}}}};
    v.view.setHighlights({hello}, QColor(255, 0, 0));
    v.view.setOverlayHook([](QPainter &painter) { painter.fillRect(QRect(0, 0, 10, 10), QColor(0, 255, 0)); });
    const QImage shown = v.view.viewport()->grab().toImage();
    EXPECT_EQ(shown.pixelColor(5, 5), QColor(0, 255, 0));
    EXPECT_EQ(shown.pixelColor(30, 290), QColor(40, 40, 40)); // the backdrop beside the page
    const QRectF marked = v.view.fromPage(page.selection({0, 5}).lineRects.first(), 0);
    EXPECT_EQ(shown.pixelColor(marked.center().toPoint()), QColor(255, 0, 0));
    // Where nothing is drawn yet the page sheet shows, never the backdrop.
    const QColor sheet = shown.pixelColor((v.view.pageRect(0).bottomRight() - QPointF(3, 3)).toPoint());
    EXPECT_NE(sheet, QColor(40, 40, 40));
    // What was marked reads back until another document comes.
    EXPECT_EQ(v.view.highlights(), QList<PdfViewSelection>{hello});
    v.view.setDocument(textDocument(1));
    EXPECT_TRUE(v.view.highlights().isEmpty());
}

TEST(PdfView, AfterZoomingTheOldTilesStandInUntilNewOnesArrive)
{
    View v(PdfDocument::open(fixture("two-column.pdf")), 500, 400);
    auto gate = std::make_shared<std::latch>(1);
    v.view.setDrawHook([gate](QPainter &painter, const PdfPageDrawing &drawing) {
        if (drawing.scale > 1.5)
            gate->wait();
        drawing.drawPlain(painter);
    });
    ASSERT_TRUE(waitFor([&] {
        v.view.viewport()->repaint();
        return v.view.pendingTiles() == 0;
    }));
    auto grabPage = [&] {
        return v.view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(
            v.view.pageRect(0).toRect().intersected(v.view.viewport()->rect()));
    };
    v.view.setScaleFactor(2);
    v.view.goToPage(0);
    const QImage standIn = grabPage();
    gate->count_down();
    ASSERT_TRUE(waitFor([&] {
        v.view.viewport()->repaint();
        return v.view.pendingTiles() == 0;
    }));
    const QImage sharp = grabPage();
    ASSERT_EQ(standIn.size(), sharp.size());
    // Of the pixels of the letters, how many the stand-in shows far off.
    int ink = 0, off = 0;
    for (int y = 0; y < sharp.height(); ++y)
        for (int x = 0; x < sharp.width(); ++x)
            if (qGray(sharp.pixel(x, y)) < 128) {
                ++ink;
                off += qGray(standIn.pixel(x, y)) >= 128;
            }
    // Text drawn from the old tiles, not the blurred placeholder alone.
    ASSERT_GT(ink, 1000);
    EXPECT_LT(off, ink / 2);
}

TEST(PdfView, AnotherDocumentNeverShowsTheOldPages)
{
    View v(textDocument(1));
    ASSERT_TRUE(waitFor([&] {
        v.view.viewport()->repaint();
        return v.view.pendingTiles() == 0;
    }));
    v.view.setDocument(PdfDocument::fromBytes(makePdf({""}))); // one blank page of the same size
    const QImage shown = v.view.viewport()->grab().toImage();
    const QRect page = v.view.pageRect(0).toRect();
    int dark = 0;
    for (int y = page.top(); y <= page.bottom(); ++y)
        for (int x = page.left(); x <= page.right(); ++x)
            dark += qGray(shown.pixel(x, y)) < 128;
    EXPECT_EQ(dark, 0);
}

namespace {

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls.append(url); }
};

} // namespace

TEST(PdfView, WebLinksOpenOnlyAfterTheUserAgrees)
{
    QList<QByteArray> objects = {"<< /Type /Annot /Subtype /Link /Rect [10 10 60 40] /A << /S /URI /URI (https://example.org/) >> >>"};
    View v(PdfDocument::fromBytes(makePdf({""}, {}, "/Annots [5 0 R]", objects)));
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    const QPointF link = v.view.fromPage(QPointF(35, 25), 0);
    for (const auto answer : {QMessageBox::Cancel, QMessageBox::Open}) {
        v.click(link);
        QPointer<QMessageBox> box = v.view.findChild<QMessageBox *>();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isVisible());
        EXPECT_TRUE(catcher.urls.isEmpty()); // nothing opens while the question stands
        box->done(answer);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(box.isNull()); // a closed question deletes itself
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl("https://example.org/")});
}

#include "ViewTests.moc"

TEST(PdfView, ALockedDocumentShowsAPasswordFieldUntilUnlocked)
{
    // Unlocked by the user through the field: a wrong password stays locked, the right one shows pages.
    {
        View v(PdfDocument::open(fixture("encrypted.pdf")));
        EXPECT_EQ(v.view.pageCount(), 0);
        QLineEdit *field = v.view.passwordField();
        ASSERT_NE(field, nullptr);
        QTest::keyClicks(field, "wrong");
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(v.view.pageCount(), 0);
        EXPECT_EQ(v.view.passwordField(), field);
        EXPECT_TRUE(field->text().isEmpty()) << "cleared for the next try";
        EXPECT_EQ(field->placeholderText(), "Wrong password");
        QTest::keyClicks(field, "secret");
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(v.view.passwordField(), nullptr);
        EXPECT_GT(v.view.pageCount(), 0);
        EXPECT_FALSE(v.view.pageRect(0).isEmpty());
    }
    // Unlocked by code: the view reads the pages by itself.
    {
        PdfDocument doc = PdfDocument::open(fixture("encrypted.pdf"));
        View v(doc);
        ASSERT_NE(v.view.passwordField(), nullptr);
        ASSERT_TRUE(doc.unlock("secret"));
        EXPECT_EQ(v.view.passwordField(), nullptr);
        EXPECT_EQ(v.view.pageCount(), doc.pageCount());
    }
    // A document that is not locked never shows the field.
    View plain(textDocument(1));
    EXPECT_EQ(plain.view.passwordField(), nullptr);
}

TEST(PdfView, SelectAllTakesEveryPagesText)
{
    View v(textDocument(2));
    v.view.selectAll();
    const PdfViewSelection all = v.view.currentSelection();
    ASSERT_EQ(all.parts.size(), 2);
    EXPECT_EQ(v.view.text(all), v.view.page(0).text().string() + "\n" + v.view.page(1).text().string());
}

TEST(PdfView, AFittingViewMadeSmallOpensAtItsStartOnceSized)
{
    PdfView view;
    view.resize(100, 30);
    view.setZoom(PdfView::Zoom::fitWidth);
    view.setDocument(openFixture("article.pdf"));
    view.show();
    view.resize(500, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
    EXPECT_EQ(view.currentPage(), 0);
    // Further down, a resize keeps the page point at the centre.
    view.goToPage(1);
    const int page = view.pageAt(QRectF(view.viewport()->rect()).center(), true);
    view.resize(600, 700);
    EXPECT_EQ(view.pageAt(QRectF(view.viewport()->rect()).center(), true), page);
    EXPECT_GT(view.verticalScrollBar()->value(), 0);
}

namespace {

// Opens the gate of the drawing it holds back as it goes, before the page view's own teardown.
struct GatedView : PdfView {
    std::shared_ptr<std::latch> gate = std::make_shared<std::latch>(1);
    ~GatedView() override { gate->count_down(); }
};

} // namespace

// The draw hook runs on a worker thread; whatever it draws from must not be dropped under it.
TEST(PdfView, ClosingWaitsForTheDrawingUnderWay)
{
    auto *view = new GatedView;
    auto entered = std::make_shared<std::atomic<bool>>(false);
    auto inside = std::make_shared<std::atomic<int>>(0);
    view->setDrawHook([gate = view->gate, entered, inside](QPainter &painter, const PdfPageDrawing &drawing) {
        ++*inside;
        entered->store(true);
        entered->notify_all();
        gate->wait();
        drawing.drawPlain(painter);
        --*inside;
    });
    showView(*view, textDocument(1));
    view->viewport()->repaint();
    entered->wait(false);
    delete view;
    EXPECT_EQ(*inside, 0);
}
