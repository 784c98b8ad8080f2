// The development viewer of themed drawing: a PDF in the page view with the themed-pages hook and
// a Theme menu. Not part of the product.
//
//   themed-viewer [--theme NAME] [--layout NAME] [--plain-photos] FILE.pdf
//        a window; the Theme menu picks the theme and whether photographs keep their colours, the
//        Layout menu how pages are laid out (NAME: a raw value, "sepia", "twoPage")
//   themed-viewer [--theme NAME] [--page N] --screenshot-check FILE.pdf OUT.png [--paper X,Y]… [--plain X,Y]…
//        under X: page N (from 1) on screen against the themed drawing of it; each --paper point
//        (user space) must show the theme's paper, each --plain point the page's own colour;
//        exit 0 when all hold
//   themed-viewer [--theme NAME] --bench-scroll FILE.pdf
//        the application's scroll benchmark, its lines (the themed draws among them) on standard output

#include "../PdfView/ViewerSupport.h"

#include <Pdf/PdfDocument.h>
#include <Pdf/PdfFailure.h>
#include <PdfView/PdfView.h>
#include <TavixViewer/PageDrawing.h>
#include <TavixViewer/PageSheets.h>
#include <TavixViewer/PageTheme.h>
#include <TavixViewer/ThemedPages.h>
#include <TavixViewer/ViewerSettings.h>

#include <QActionGroup>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

#include <cstdio>
#include <functional>

namespace {

bool systemDark()
{
    const QPalette palette = QApplication::palette();
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

class Window : public QMainWindow {
public:
    explicit Window(const ViewerSettings &settings) : m_settings(settings)
    {
        setCentralWidget(&view);
        view.setDrawHook(m_pages.hook());
        QMenu *menu = menuBar()->addMenu(QStringLiteral("&Theme"));
        auto *group = new QActionGroup(this);
        for (PageTheme t : PageTheme::allCases()) {
            if (t.startsGroup())
                menu->addSeparator();
            QAction *action = menu->addAction(QIcon(QPixmap::fromImage(t.swatch(devicePixelRatioF()))), t.name());
            action->setCheckable(true);
            action->setChecked(t == settings.theme);
            group->addAction(action);
            connect(action, &QAction::triggered, this, [this, t] { change([t](ViewerSettings &s) { s.theme = t; }); });
        }
        menu->addSeparator();
        QAction *keep = menu->addAction(QStringLiteral("Keep Photographs"));
        keep->setCheckable(true);
        keep->setChecked(settings.keepPhotos);
        connect(keep, &QAction::toggled, this, [this](bool on) { change([on](ViewerSettings &s) { s.keepPhotos = on; }); });

        QMenu *layouts = menuBar()->addMenu(QStringLiteral("&Layout"));
        auto *layoutGroup = new QActionGroup(this);
        for (PageLayout l : PageLayout::allCases()) {
            QAction *action = layouts->addAction(l.name());
            action->setCheckable(true);
            action->setChecked(l == settings.layout);
            layoutGroup->addAction(action);
            connect(action, &QAction::triggered, this, [this, l] { change([l](ViewerSettings &s) { s.layout = l; }); });
        }
        apply();
    }

    // As the window's model will: new settings are applied with the theme actually drawn, the
    // drawing state follows them and the page sheets are painted in its paper.
    void change(const std::function<void(ViewerSettings &)> &edit)
    {
        ViewerSettings next = m_settings;
        edit(next);
        if (next == m_settings)
            return;
        m_settings = next;
        apply();
    }

    void apply()
    {
        const PageTheme drawn = m_settings.theme.resolved(systemDark());
        m_settings.apply(view, drawn);
        PageDrawing::setTheme(drawn);
        PageDrawing::setKeepsPhotos(m_settings.keepPhotos);
        m_sheets.theme = drawn;
        m_sheets.paint(view);
        view.redrawPages();
    }

    ViewerView view;

private:
    ThemedPages m_pages;
    ViewerSettings m_settings;
    PageSheets m_sheets;
};

std::optional<QPointF> point(const QString &text)
{
    const QStringList xy = text.split(u',');
    bool okX = false, okY = false;
    if (xy.size() == 2) {
        const double x = xy[0].toDouble(&okX), y = xy[1].toDouble(&okY);
        if (okX && okY)
            return QPointF(x, y);
    }
    return std::nullopt;
}

// The page on screen against the themed drawing of it, and the probe points.
int screenshotCheck(Window &window, int index, const QString &out, QList<QPointF> paper, QList<QPointF> plain)
{
    PdfView &view = window.view;
    view.setZoom(PdfView::Zoom::explicitScale);
    view.setScaleFactor(1);
    view.goToPage(index);
    whenDrawn(&view, [&view, index, out, paper, plain] {
        const QImage shot = grabShownPage(view, index);
        shot.save(out);
        const double dpr = view.viewport()->devicePixelRatioF();
        const PdfPage page = view.page(index);
        const QRectF whole(QPointF(0, 0), page.geometry().displaySize());
        const QImage themed = ThemedPages().draw(page, whole, dpr).copy(QRect(QPoint(0, 0), shot.size()));
        PdfRenderOptions options;
        options.scale = dpr;
        const QImage original = page.render(options);
        const qint64 differ = differingPixels(shot, themed);
        say(QStringLiteral("screenshot %1x%2 in %3, pixels that differ from the themed drawing: %4")
                .arg(shot.width()).arg(shot.height()).arg(PageDrawing::theme().rawValue()).arg(differ));
        bool good = shot.width() * shot.height() > 100000 && differ == 0;
        const auto at = [&](const QImage &image, QPointF user) {
            return image.pixelColor((page.geometry().map(user, PdfSpace::user, PdfSpace::displayDown) * dpr).toPoint());
        };
        const auto near = [](QColor a, QColor b) {
            return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())}) <= 1;
        };
        const auto report = [&](const char *what, QPointF p, QColor got, QColor want) {
            const bool ok = near(got, want);
            good = good && ok;
            say(QStringLiteral("%1 at %2,%3: %4, wanted %5 (%6)").arg(QLatin1String(what)).arg(p.x()).arg(p.y())
                    .arg(got.name(), want.name(), ok ? QStringLiteral("ok") : QStringLiteral("wrong")));
        };
        for (QPointF p : paper)
            report("paper", p, at(shot, p), PageDrawing::theme().paper());
        for (QPointF p : plain)
            report("own colour", p, at(shot, p), at(original, p));
        QCoreApplication::exit(good ? 0 : 1);
    });
    return QApplication::exec();
}

int usage()
{
    std::fputs("usage: themed-viewer [--theme NAME] [--layout NAME] [--plain-photos] [--page N] [--screenshot-check FILE.pdf OUT.png "
               "[--paper X,Y]... [--plain X,Y]... | --bench-scroll FILE.pdf | FILE.pdf]\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    ViewerSettings settings{PageLayout::continuous, PageTheme::normal, true};
    QString mode;
    int page = 1;
    QList<QPointF> paper, plain;
    QStringList rest;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == u"--theme" && !args.isEmpty()) {
            const auto t = PageTheme::fromRawValue(args.takeFirst());
            if (!t)
                return usage();
            settings.theme = *t;
        } else if (a == u"--layout" && !args.isEmpty()) {
            const auto l = PageLayout::fromRawValue(args.takeFirst());
            if (!l)
                return usage();
            settings.layout = *l;
        } else if (a == u"--plain-photos") {
            settings.keepPhotos = false;
        } else if (a == u"--page" && !args.isEmpty()) {
            page = args.takeFirst().toInt();
        } else if ((a == u"--paper" || a == u"--plain") && !args.isEmpty()) {
            const auto p = point(args.takeFirst());
            if (!p)
                return usage();
            (a == u"--paper" ? paper : plain) << *p;
        } else if (a == u"--screenshot-check" || a == u"--bench-scroll") {
            mode = a;
        } else if (a.startsWith(u"--")) {
            return usage();
        } else {
            rest << a;
        }
    }
    if (rest.isEmpty() || (mode == u"--screenshot-check" && rest.size() < 2))
        return usage();
    Window window(settings);
    try {
        window.view.setDocument(PdfDocument::open(rest.first()));
    } catch (const PdfFailure &failure) {
        std::fprintf(stderr, "cannot open %s (engine failure %d)\n", qPrintable(rest.first()), int(failure.kind));
        return 1;
    }
    if (page < 1 || page > window.view.pageCount())
        return usage();
    window.setWindowTitle(rest.first());
    window.show();
    window.resize(800, 600 + window.menuBar()->sizeHint().height());
    window.view.setZoom(PdfView::Zoom::fitWidth);
    if (mode == u"--screenshot-check") {
        window.resize(900, 1000 + window.menuBar()->sizeHint().height());
        return screenshotCheck(window, page - 1, rest.value(1), paper, plain);
    }
    if (mode == u"--bench-scroll")
        return benchScroll(window.view);
    return QApplication::exec();
}
