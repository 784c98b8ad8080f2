// The development annotator: a PDF in the annotating page view with a Tool menu, Undo, Redo,
// Delete and Save. Not part of the product.
//
//   annotator FILE.pdf
//        a window; the Tool menu picks the tool, Edit has Undo, Redo and Delete, File > Save
//        (Ctrl+S) saves the annotations into FILE.pdf through the annotation saver
//   annotator --demo FILE.pdf OUT.pdf GRAB.png
//        under X: with mouse events on the window, a highlight dragged over words of page 1, a
//        note, ink and a rectangle; saves them to OUT.pdf, grabs page 1 from the screen into
//        GRAB.png, draws OUT.pdf's page 1 with pdftoppm and checks that both show every annotation
//        in its colour in the same place (exit 0 when they do)
//   annotator --mark-demo FILE.pdf GRAB.png
//        under X: Redact > Mark Area on, an area of page 1 dragged with the mouse and moved by its
//        grip; checks that the screen shows the mark darkened exactly inside markFrames() and
//        nowhere beside it, at scale 1 and again zoomed (exit 0 when it does); GRAB.png is the
//        zoomed view

#include "AnnotatorWiring.h"

#include "../../PdfView/ViewerSupport.h"
#include "../../TavixAnnotate/AnnotateTestSupport.h"

#include <Pdf/PdfFailure.h>
#include <TavixAnnotate/AnnotationSaver.h>
#include <Pdf/PdfPage.h>

#include <QActionGroup>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>

#include <cstdio>

namespace {

class Window : public QMainWindow {
public:
    explicit Window(const QString &path) : wiring(std::make_unique<AnnotatingPDFView>(), path), m_path(path)
    {
        setCentralWidget(&wiring.view());
        setWindowTitle(path);

        QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
        QAction *save = file->addAction(QStringLiteral("&Save"), this, [this] {
            QString error;
            if (!saveTo(m_path, &error))
                QMessageBox::warning(this, QStringLiteral("Save"), error);
        });
        save->setShortcut(QKeySequence::Save);

        QMenu *edit = menuBar()->addMenu(QStringLiteral("&Edit"));
        QAction *undo = edit->addAction(QStringLiteral("Undo"), this, [this] { wiring.undoManager().undo(); });
        undo->setShortcut(QKeySequence::Undo);
        QAction *redo = edit->addAction(QStringLiteral("Redo"), this, [this] { wiring.undoManager().redo(); });
        redo->setShortcut(QKeySequence::Redo);
        edit->addAction(wiring.view().deleteAction());
        // The validation pass, before the menu shows.
        connect(edit, &QMenu::aboutToShow, this, [this, undo, redo] {
            undo->setText(wiring.undoManager().undoMenuItemTitle());
            undo->setEnabled(wiring.undoManager().canUndo());
            redo->setText(wiring.undoManager().redoMenuItemTitle());
            redo->setEnabled(wiring.undoManager().canRedo());
            wiring.view().validateActions();
        });

        QMenu *tools = menuBar()->addMenu(QStringLiteral("&Tool"));
        auto *group = new QActionGroup(this);
        auto add = [&](const QString &name, std::optional<AnnotationKind> kind) {
            QAction *action = tools->addAction(name, this, [this, kind] { wiring.setTool(kind); });
            action->setCheckable(true);
            group->addAction(action);
            m_tools.append({action, kind});
        };
        add(QStringLiteral("Select"), std::nullopt);
        for (AnnotationKind kind : allAnnotationKinds())
            add(toolName(kind), kind);
        wiring.toolChanged = [this] { showTool(); };
        showTool();

        QMenu *redact = menuBar()->addMenu(QStringLiteral("&Redact"));
        markArea = redact->addAction(QStringLiteral("Mark Area"), this, [this] {
            wiring.view().setMarkingArea(!wiring.view().markingArea());
        });
        markArea->setCheckable(true);
        connect(redact, &QMenu::aboutToShow, this, [this] { markArea->setChecked(wiring.view().markingArea()); });
    }

    // Through the annotation saver, as the document will save: the target is replaced only by a
    // written copy that passed its checks.
    bool saveTo(const QString &path, QString *error)
    {
        try {
            AnnotationSaver::save(wiring.document(), wiring.threads(), path, false, true);
            return true;
        } catch (const AnnotationSaver::Failure &failure) {
            const AnnotationSaver::FailureTexts texts = AnnotationSaver::describe(failure);
            *error = texts.errorDescription + QLatin1Char(' ') + texts.recoverySuggestion;
        } catch (const AnnotationSaver::FileError &failure) {
            *error = failure.detail;
        } catch (const PdfFailure &failure) {
            *error = QStringLiteral("The PDF engine could not write the document (failure %1).").arg(int(failure.kind));
        }
        return false;
    }

    AnnotatorWiring wiring;
    QAction *markArea = nullptr;

private:
    void showTool()
    {
        for (const auto &[action, kind] : m_tools)
            action->setChecked(kind == wiring.tool());
    }

    QString m_path;
    QList<std::pair<QAction *, std::optional<AnnotationKind>>> m_tools;
};

// Mouse events as the window system delivers them, to the view's viewport.
void send(QWidget *to, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, to->mapToGlobal(at), Qt::LeftButton, buttons, {});
    QApplication::sendEvent(to, &event);
}

void drag(AnnotatingPDFView &view, const QList<QPointF> &pagePoints)
{
    QWidget *port = view.viewport();
    send(port, QEvent::MouseButtonPress, view.fromPage(pagePoints.first(), 0), Qt::LeftButton);
    for (QPointF p : pagePoints.mid(1))
        send(port, QEvent::MouseMove, view.fromPage(p, 0), Qt::LeftButton);
    send(port, QEvent::MouseButtonRelease, view.fromPage(pagePoints.last(), 0), Qt::NoButton);
}

struct Probe {
    QString what;
    QPointF at; // page space
    QColor colour;
};

// Draws the four annotations with the mouse; the probes say where each shows its colour.
std::optional<QList<Probe>> annotate(Window &window)
{
    AnnotatingPDFView &view = window.wiring.view();
    const PdfPage page = view.page(0);
    const QRectF crop = page.cropBox();
    const PdfPageText text = page.text();
    // The first line of at least 20 characters: a highlight over its first 15.
    int line = 0;
    while (line < text.lines().size() && text.lines()[line].range.length < 20)
        ++line;
    if (line == text.lines().size()) {
        say(QStringLiteral("page 1 has no line of 20 characters"));
        return std::nullopt;
    }
    const PdfTextRange range = text.lines()[line].range;
    const QRectF first = text.characterBounds(range.start), last = text.characterBounds(range.start + 14);
    const QRectF marked = text.bounds({range.start, 15});
    QList<Probe> probes;

    window.wiring.setTool(AnnotationKind::highlight);
    drag(view, {QPointF(first.left() + 0.5, first.center().y()), marked.center(), QPointF(last.right() - 0.5, last.center().y())});
    probes.append({QStringLiteral("highlight"), marked.center() + QPointF(0, marked.height() * 0.3), defaultColor(AnnotationKind::highlight)});

    // Note, ink and rectangle in the lower part of the page, where a paper's page number is the most there is.
    const double x0 = crop.left() + crop.width() * 0.15, y0 = crop.top() + crop.height() * 0.08;
    window.wiring.setTool(AnnotationKind::note);
    drag(view, {QPointF(crop.right() - 70, y0 + 60)});
    probes.append({QStringLiteral("note"), QPointF(crop.right() - 60, y0 + 50), defaultColor(AnnotationKind::note)});

    window.wiring.setTool(AnnotationKind::ink);
    QList<QPointF> stroke;
    for (int i = 0; i <= 40; ++i)
        stroke.append(QPointF(x0 + i * 3, y0 + 20 + (i % 10 < 5 ? i % 5 : 5 - i % 5) * 6));
    drag(view, stroke);
    probes.append({QStringLiteral("ink"), stroke[2], defaultColor(AnnotationKind::ink)});

    window.wiring.setTool(AnnotationKind::rectangle);
    const QRectF box(marked.adjusted(-4, -4, 4, 4));
    drag(view, {box.topLeft(), box.center(), box.bottomRight()});
    // A shape's rectangle is the drag's grown by twice the line width (2 pt); its border lies inside it.
    probes.append({QStringLiteral("rectangle"), QPointF(box.left() - 3, box.center().y()), defaultColor(AnnotationKind::rectangle)});
    window.wiring.setTool(std::nullopt);
    return probes;
}

int demo(Window &window, const QString &out, const QString &grabPath)
{
    AnnotatingPDFView &view = window.wiring.view();
    whenDrawn(&view, [&window, &view, out, grabPath] {
        const std::optional<QList<Probe>> made = annotate(window);
        if (!made) {
            QCoreApplication::exit(1);
            return;
        }
        const QList<Probe> probes = *made;
        whenDrawn(&view, [&window, &view, probes, out, grabPath] {
            const QImage grab = grabShownPage(view, 0);
            grab.save(grabPath);
            QString error;
            if (!window.saveTo(out, &error)) {
                say(QStringLiteral("cannot save: ") + error);
                QCoreApplication::exit(1);
                return;
            }
            QFile saved(out);
            const QImage drawn = saved.open(QIODevice::ReadOnly) ? drawnBy(QStringLiteral("pdftoppm"), saved.readAll()) : QImage();
            if (drawn.isNull()) {
                say(QStringLiteral("pdftoppm drew nothing"));
                QCoreApplication::exit(1);
                return;
            }
            // One point a pixel in both: the view at scale 1, pdftoppm at 72 dpi.
            const PdfPageGeometry geometry = view.page(0).geometry();
            const QPointF shownCorner = view.pageRect(0).toAlignedRect().intersected(view.viewport()->rect()).topLeft();
            bool all = true;
            for (const Probe &p : probes) {
                const bool screen = showsColour(grab, view.fromPage(p.at, 0) - shownCorner, p.colour);
                const bool paper = showsColour(drawn, geometry, p.at, p.colour);
                say(QStringLiteral("%1 at page point (%2, %3): window %4, pdftoppm %5")
                        .arg(p.what).arg(p.at.x(), 0, 'f', 1).arg(p.at.y(), 0, 'f', 1)
                        .arg(screen ? QStringLiteral("shows it") : QStringLiteral("MISSING"))
                        .arg(paper ? QStringLiteral("shows it") : QStringLiteral("MISSING")));
                all = all && screen && paper;
            }
            QCoreApplication::exit(all ? 0 : 1);
        });
    });
    return QApplication::exec();
}

// The viewport as the X screen shows it.
QImage grabViewport(AnnotatingPDFView &view)
{
    const QPoint global = view.viewport()->mapToGlobal(QPoint(0, 0));
    return view.screen()
        ->grabWindow(0, global.x(), global.y(), view.viewport()->width(), view.viewport()->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Pixels of `marked` against `plain`: inside each frame (less a 3 px margin for the outline and
// smoothing) darkened to 62 %, in a 3 to 6 px ring around it unchanged. Counts the pixels wrong.
qint64 misdrawn(const QImage &marked, const QImage &plain, const QList<QRectF> &frames)
{
    qint64 wrong = 0;
    for (const QRectF &frame : frames) {
        const QRect inner = frame.toAlignedRect().adjusted(3, 3, -3, -3), ring = frame.toAlignedRect().adjusted(-6, -6, 6, 6),
                    clear = frame.toAlignedRect().adjusted(-3, -3, 3, 3);
        for (int y = ring.top(); y <= ring.bottom(); ++y)
            for (int x = ring.left(); x <= ring.right(); ++x) {
                const QPoint p(x, y);
                if (!marked.valid(p) || (clear.contains(p) && !inner.contains(p)))
                    continue;
                const int shown = qGray(marked.pixel(p)), under = qGray(plain.pixel(p));
                const int expected = inner.contains(p) ? int(std::lround(under * 0.62)) : under;
                if (std::abs(shown - expected) > 4)
                    ++wrong;
            }
    }
    return wrong;
}

// Checks the marks on screen against markFrames(), then `then` with the result and the grab.
void checkMarksShown(AnnotatingPDFView &view, const QString &when, std::function<void(bool, const QImage &)> then)
{
    whenDrawn(&view, [&view, when, then] {
        const QImage marked = grabViewport(view);
        const QList<QRectF> frames = view.markFrames();
        const AnnotatingPDFView::RedactMarks marks = view.redactMarks();
        view.setRedactMarks({});
        whenDrawn(&view, [&view, when, then, marked, frames, marks] {
            const QImage plain = grabViewport(view);
            view.setRedactMarks(marks);
            const qint64 wrong = misdrawn(marked, plain, frames);
            say(QStringLiteral("%1: %2 frame(s), first at (%3, %4) %5 × %6, %7 pixels misdrawn")
                    .arg(when).arg(frames.size())
                    .arg(frames.value(0).x(), 0, 'f', 1).arg(frames.value(0).y(), 0, 'f', 1)
                    .arg(frames.value(0).width(), 0, 'f', 1).arg(frames.value(0).height(), 0, 'f', 1)
                    .arg(wrong));
            then(!frames.isEmpty() && wrong == 0 && marked != plain, marked);
        });
    });
}

int markDemo(Window &window, const QString &grabPath)
{
    AnnotatingPDFView &view = window.wiring.view();
    whenDrawn(&view, [&window, &view, grabPath] {
        window.markArea->trigger();
        const QRectF crop = view.page(0).cropBox();
        const QPointF from(crop.left() + crop.width() * 0.3, crop.top() + crop.height() * 0.5),
            to(crop.left() + crop.width() * 0.55, crop.top() + crop.height() * 0.4);
        drag(view, {from, (from + to) / 2, to});
        const QRectF area = QRectF(from, to).normalized();
        const QPointF by(30, -25);
        drag(view, {area.center(), area.center() + by / 2, area.center() + by});
        const AnnotatingPDFView::RedactMarks marks = view.redactMarks();
        const QRectF moved = marks.value(0).value(0).rect;
        say(QStringLiteral("marked (%1, %2) %3 × %4, moved to (%5, %6)")
                .arg(area.x(), 0, 'f', 1).arg(area.y(), 0, 'f', 1).arg(area.width(), 0, 'f', 1).arg(area.height(), 0, 'f', 1)
                .arg(moved.x(), 0, 'f', 1).arg(moved.y(), 0, 'f', 1));
        if (marks.size() != 1 || marks.value(0).size() != 1 || QLineF(moved.topLeft(), area.topLeft() + by).length() > 0.5
            || std::abs(moved.width() - area.width()) > 0.01) {
            say(QStringLiteral("the mark was not made and moved as dragged"));
            QCoreApplication::exit(1);
            return;
        }
        checkMarksShown(view, QStringLiteral("scale 1"), [&view, grabPath, moved](bool first, const QImage &) {
            view.setScaleFactor(1.6);
            view.goTo(0, moved);
            checkMarksShown(view, QStringLiteral("scale 1.6"), [grabPath, first](bool second, const QImage &grab) {
                grab.save(grabPath);
                QCoreApplication::exit(first && second ? 0 : 1);
            });
        });
    });
    return QApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool demoMode = !args.isEmpty() && args.first() == QLatin1String("--demo");
    const bool markDemoMode = !args.isEmpty() && args.first() == QLatin1String("--mark-demo");
    if (demoMode || markDemoMode)
        args.removeFirst();
    if (args.size() != (demoMode ? 3 : markDemoMode ? 2 : 1)) {
        std::fputs("usage: annotator FILE.pdf | --demo FILE.pdf OUT.pdf GRAB.png | --mark-demo FILE.pdf GRAB.png\n", stderr);
        return 2;
    }
    std::unique_ptr<Window> window;
    try {
        window = std::make_unique<Window>(args.first());
    } catch (const PdfFailure &failure) {
        std::fprintf(stderr, "cannot open %s (engine failure %d)\n", qPrintable(args.first()), int(failure.kind));
        return 1;
    }
    window->resize(900, 1000);
    window->wiring.view().setZoom(PdfView::Zoom::fitWidth);
    if (demoMode || markDemoMode)
        window->wiring.view().setScaleFactor(1);
    window->show();
    if (demoMode)
        return demo(*window, args.value(1), args.value(2));
    if (markDemoMode)
        return markDemo(*window, args.value(1));
    return QApplication::exec();
}
