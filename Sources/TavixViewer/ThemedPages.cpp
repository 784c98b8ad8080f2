#include "ThemedPages.h"

#include "PageDrawing.h"
#include "PagePhotos.h"

#include <Pdf/PdfFailure.h>
#include <Pdf/PdfPage.h>
#include <PdfView/PdfView.h>

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>

namespace {

// What a dark theme needs to know of a page; found once per page.
struct Look {
    bool dark = false;       // dark already: never tinted
    bool photograph = false; // one photograph over the whole page
    QList<PagePhotos::Region> kept;    // photographs drawn again untinted
    QList<PagePhotos::Region> covered; // other images over a kept photograph, cut out of that redraw
};

constexpr double studySide = 320; // pixels along the long side of the study's rendering

// The engine shows a page whose media box has no width or height as a Letter page; such a page
// has nothing to study.
bool declaresEmptyMediaBox(const PdfPage &page)
{
    const PdfObject box = page.dictionary().inherited("MediaBox");
    if (box.kind() != PdfObject::Kind::array || box.count() != 4)
        return false;
    return box.at(0).toNumber() == box.at(2).toNumber() || box.at(1).toNumber() == box.at(3).toNumber();
}

// Renders the page's media box small and decides from its pixels and its content.
Look study(const PdfPage &page)
{
    const PdfPageGeometry g = page.geometry();
    const QRectF r = g.mapRect(g.mediaBox(), PdfSpace::user, PdfSpace::displayDown);
    if (!(r.width() > 0) || !(r.height() > 0) || declaresEmptyMediaBox(page))
        return {};
    const double scale = studySide / std::max(r.width(), r.height());
    const int width = std::max(1, int(std::ceil(r.width() * scale)));
    const int height = std::max(1, int(std::ceil(r.height() * scale)));
    PdfRenderOptions options;
    options.scale = scale;
    options.region = QRectF(r.topLeft(), QSizeF(width / scale, height / scale));
    QImage bitmap;
    PagePhotos::Survey survey;
    try {
        bitmap = page.render(options).convertToFormat(QImage::Format_RGBA8888);
        survey = PagePhotos::survey(page);
    } catch (const PdfFailure &) {
        return {};
    }
    if (bitmap.isNull())
        return {};
    const uchar *pixels = bitmap.constBits();
    const qsizetype row = bitmap.bytesPerLine();
    const int w = bitmap.width(), h = bitmap.height();

    Look look;
    if (survey.pageSized) {
        if (PagePhotos::looksDark(pixels, row, {0, w}, {0, h}))
            look.dark = true;
        else
            look.photograph = PagePhotos::isPhotographPage(pixels, row, w, h);
        return look;
    }
    if (PagePhotos::darkEdges(pixels, row, w, h) >= PagePhotos::darkEdgesNeeded) {
        look.dark = true;
        return look;
    }
    const PdfMatrix toBitmap = g.transform(PdfSpace::user, PdfSpace::displayDown)
        * PdfMatrix::translation(-r.x(), -r.y()) * PdfMatrix::scaling(scale, scale);
    for (const PagePhotos::Region &region : std::as_const(survey.regions)) {
        QRectF b = toBitmap.mapRect(region.bounds());
        b = b.adjusted(0.1 * b.width(), 0.1 * b.height(), -0.1 * b.width(), -0.1 * b.height()).intersected(QRectF(0, 0, w, h));
        if (!b.isEmpty() && b.width() >= 2 && b.height() >= 2) {
            const PagePhotos::Range x{int(b.left()), std::min(w, int(std::ceil(b.right())))};
            const PagePhotos::Range y{int(b.top()), std::min(h, int(std::ceil(b.bottom())))};
            if (x.size() > 0 && y.size() > 0 && !PagePhotos::looksLikePaper(pixels, row, x, y)) {
                look.kept << region;
                continue;
            }
        }
        const QRectF pageBounds = region.bounds();
        if (std::any_of(look.kept.begin(), look.kept.end(),
                        [&](const PagePhotos::Region &k) { return k.bounds().intersects(pageBounds); }))
            look.covered << region;
    }
    return look;
}

QPainterPath polygon(const PagePhotos::Region &region, const QTransform &t)
{
    QPainterPath path;
    path.addPolygon(t.map(QPolygonF(region.corners)));
    path.closeSubpath();
    return path;
}

// Draws the plain image inside the kept photographs over the tinted one, minus covered images.
void redrawPhotos(QImage &tinted, const QImage &plain, const Look &look, const QTransform &toImage)
{
    QPainter painter(&tinted);
    QPainterPath kept;
    kept.setFillRule(Qt::WindingFill);
    for (const PagePhotos::Region &region : look.kept)
        kept.addPath(polygon(region, toImage));
    painter.setClipPath(kept);
    for (const PagePhotos::Region &region : look.covered) {
        QPainterPath outside;
        outside.setFillRule(Qt::OddEvenFill);
        outside.addRect(QRectF(tinted.rect()).adjusted(-1, -1, 1, 1));
        outside.addPath(polygon(region, toImage));
        painter.setClipPath(outside, Qt::IntersectClip);
    }
    painter.drawImage(0, 0, plain);
}

double since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count() / 1e9;
}

} // namespace

struct ThemedPages::Looks {
    std::mutex lock;
    QHash<int, Look> known; // by page index

    // Studied without the lock: two threads on a new page may both study it, with equal results.
    Look look(const PdfPage &page)
    {
        {
            std::lock_guard guard(lock);
            const auto it = known.constFind(page.index());
            if (it != known.constEnd())
                return *it;
        }
        Look found = study(page);
        std::lock_guard guard(lock);
        known.insert(page.index(), found);
        return found;
    }

    // The page in the theme of `choice`, or none when it is to be drawn plain.
    std::optional<QImage> themed(const PdfPage &page, const QRectF &region, double scale, PageDrawing::Choice choice)
    {
        const PageTheme theme = choice.theme;
        if (theme == PageTheme::auto_ || theme == PageTheme::normal)
            return std::nullopt;
        Look look;
        if (theme.isDark()) {
            look = this->look(page);
            if (look.dark || (look.photograph && choice.keepsPhotos)) {
                PageDrawing::announce();
                PageDrawing::countPlainDraw();
                return std::nullopt;
            }
        }
        if (!choice.keepsPhotos || !theme.isDark())
            look.kept.clear();
        PageDrawing::announce();
        PdfRenderOptions options;
        options.scale = scale;
        options.region = region;
        options.rgbOrder = true; // the tint reorders the pixels as it goes
        QImage image = page.render(options); // on white: transparent pages get white paper
        const QImage plain = look.kept.isEmpty() ? QImage() : image.copy();
        theme.tint(image, image.rect(), true);
        if (!look.kept.isEmpty()) {
            const PdfMatrix m = page.geometry().transform(PdfSpace::user, PdfSpace::displayDown)
                * PdfMatrix::translation(-region.x(), -region.y()) * PdfMatrix::scaling(scale, scale);
            redrawPhotos(image, plain, look, QTransform(m.a, m.b, m.c, m.d, m.e, m.f));
            PageDrawing::countPhotoDraw();
        }
        return image;
    }
};

ThemedPages::ThemedPages() : m_looks(std::make_shared<Looks>()) {}

QImage ThemedPages::draw(const PdfPage &page, const QRectF &region, double scale) const
{
    const auto start = std::chrono::steady_clock::now();
    std::optional<QImage> image = m_looks->themed(page, region, scale, PageDrawing::choice());
    if (!image) {
        PdfRenderOptions options;
        options.scale = scale;
        options.region = region;
        image = page.render(options);
    }
    PageDrawing::record(since(start));
    return *image;
}

void ThemedPages::draw(QPainter &painter, const PdfPageDrawing &drawing) const
{
    const auto start = std::chrono::steady_clock::now();
    if (const auto image = m_looks->themed(drawing.page, drawing.region, drawing.scale, PageDrawing::choice()))
        painter.drawImage(drawing.region, *image);
    else
        drawing.drawPlain(painter);
    PageDrawing::record(since(start));
}

std::function<void(QPainter &, const PdfPageDrawing &)> ThemedPages::hook() const
{
    return [pages = *this](QPainter &painter, const PdfPageDrawing &drawing) { pages.draw(painter, drawing); };
}
