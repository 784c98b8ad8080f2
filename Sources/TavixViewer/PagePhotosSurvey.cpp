// The content walk of PagePhotos: follows the graphics state just far enough to know where each
// raster image lands, and drops images it cannot follow (faint, blended, masked, oddly clipped).
#include "PagePhotos.h"

#include <Pdf/PdfContentScanner.h>
#include <Pdf/PdfFailure.h>
#include <Pdf/PdfPage.h>

#include <QTransform>

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace PagePhotos {
namespace {

constexpr int stepsMost = 19999;   // XObject drawings looked at per page
constexpr int regionsWalked = 256; // no image is looked at once this many regions are found
constexpr int deepest = 7;         // forms nested deeper are not followed

// Maps rectangles to rectangles: quarter turns and mirrorings included.
bool axisAligned(const QTransform &m)
{
    return (std::abs(m.m12()) < 1e-6 && std::abs(m.m21()) < 1e-6) || (std::abs(m.m11()) < 1e-6 && std::abs(m.m22()) < 1e-6);
}

// An empty intersection is the zero rectangle: a clip that lets nothing through.
QRectF clipped(const std::optional<QRectF> &clip, const QRectF &rect) { return clip ? clip->intersected(rect) : rect; }

struct State {
    QTransform ctm;
    std::optional<QRectF> clip; // in page space; none: unclipped
    bool oddClip = false;       // a clip that is not one axis-aligned rectangle
    bool faint = false;
    bool blended = false;
    bool masked = false;
};

// Shared by the page's walk and the walks of all its forms.
struct Found {
    QList<Region> regions;
    double largest = 0; // area of the largest image placed, in square points
    int steps = 0;      // XObject drawings
    int operators = 0;
    bool spent = false; // the operator budget ran out
};

// One content stream's walk.
struct Walk {
    State now;
    std::vector<State> stack;
    int depth = 0;
    std::vector<QRectF> path; // the rectangles of the path being built, in page space
    bool otherPath = false;
    bool clipNext = false;

    void endPath()
    {
        if (clipNext) {
            if (otherPath || path.size() != 1)
                now.oddClip = true;
            else
                now.clip = clipped(now.clip, path.front());
        }
        path.clear();
        otherPath = clipNext = false;
    }
};

// Numbers popped last first; none when one operand is no number.
std::optional<std::vector<double>> popNumbers(PdfScanner &s, int count)
{
    std::vector<double> values(count);
    bool all = true;
    for (int i = count - 1; i >= 0; --i) {
        const auto v = s.popNumber();
        all = all && v;
        values[i] = v.value_or(0);
    }
    return all ? std::optional(values) : std::nullopt;
}

std::optional<std::vector<double>> numbers(const PdfObject &array)
{
    std::vector<double> values;
    for (int i = 0; i < array.count(); ++i) {
        const PdfObject item = array.at(i);
        if (!item.isNumber())
            return std::nullopt;
        values.push_back(item.toNumber());
    }
    return values;
}

QTransform matrix(const std::vector<double> &m) { return QTransform(m[0], m[1], m[2], m[3], m[4], m[5]); }

class Surveyor {
public:
    explicit Surveyor(Found &found) : m_found(found)
    {
        on("q", [this](PdfScanner &) { m_walk->stack.push_back(m_walk->now); });
        on("Q", [this](PdfScanner &) {
            if (!m_walk->stack.empty()) {
                m_walk->now = m_walk->stack.back();
                m_walk->stack.pop_back();
            }
        });
        on("cm", [this](PdfScanner &s) {
            if (const auto m = popNumbers(s, 6))
                m_walk->now.ctm = matrix(*m) * m_walk->now.ctm;
        });
        on("re", [this](PdfScanner &s) {
            const auto r = popNumbers(s, 4);
            if (r && axisAligned(m_walk->now.ctm))
                m_walk->path.push_back(m_walk->now.ctm.mapRect(QRectF((*r)[0], (*r)[1], (*r)[2], (*r)[3]).normalized()));
            else
                m_walk->otherPath = true;
        });
        for (const char *op : {"m", "l", "c", "v", "y", "h"})
            on(op, [this](PdfScanner &) { m_walk->otherPath = true; });
        for (const char *op : {"W", "W*"})
            on(op, [this](PdfScanner &) { m_walk->clipNext = true; });
        for (const char *op : {"n", "f", "F", "f*", "S", "s", "B", "B*", "b", "b*"})
            on(op, [this](PdfScanner &) { m_walk->endPath(); });
        on("gs", [this](PdfScanner &s) {
            if (const auto name = s.popName())
                graphicsState(s.resource("ExtGState", *name));
        });
        on("Do", [this](PdfScanner &s) {
            if (const auto name = s.popName())
                draw(s, *name);
        });
        table.setOther([this](PdfScanner &s) { spend(s); });
    }

    PdfOperatorTable table;

    void walkPage(const PdfPage &page)
    {
        Walk walk;
        m_walk = &walk;
        try {
            page.scanContent(table);
        } catch (const PdfFailure &) {
            // What was found before the failure stands.
        }
        m_walk = nullptr;
    }

private:
    Found &m_found;
    Walk *m_walk = nullptr;

    void on(const char *op, std::function<void(PdfScanner &)> handler)
    {
        table.set(op, [this, handler = std::move(handler)](PdfScanner &s) {
            if (spend(s))
                handler(s);
        });
    }

    // Counts one operator; false, and the scan stopped, once the budget is spent.
    bool spend(PdfScanner &s)
    {
        if (!m_found.spent && ++m_found.operators > operatorBudget)
            m_found.spent = true;
        if (m_found.spent)
            s.stop();
        return !m_found.spent;
    }

    void graphicsState(const PdfObject &gs)
    {
        if (!gs.isDictionary())
            return;
        State &now = m_walk->now;
        const PdfObject ca = gs.value("ca");
        if (ca.isNumber())
            now.faint = ca.toNumber() < 0.999;
        const PdfObject bm = gs.value("BM");
        if (!bm.isNull())
            now.blended = bm.kind() != PdfObject::Kind::name || (bm.name() != "Normal" && bm.name() != "Compatible");
        const PdfObject mask = gs.value("SMask");
        if (!mask.isNull())
            now.masked = mask.kind() != PdfObject::Kind::name;
    }

    void draw(PdfScanner &s, const QByteArray &name)
    {
        if (++m_found.steps > stepsMost || m_found.regions.size() >= regionsWalked)
            return;
        const PdfObject x = s.resource("XObject", name);
        if (x.kind() != PdfObject::Kind::stream)
            return;
        const PdfObject subtype = x.value("Subtype");
        if (subtype.kind() != PdfObject::Kind::name)
            return;
        if (subtype.name() == "Image")
            image(x);
        else if (subtype.name() == "Form")
            form(s, x);
    }

    void image(const PdfObject &x)
    {
        const State &now = m_walk->now;
        QList<QPointF> quad;
        for (QPointF p : {QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)})
            quad << now.ctm.map(p);
        m_found.largest = std::max(m_found.largest, area(quad));
        if (now.oddClip || now.faint || now.blended || now.masked)
            return;
        if (x.value("ImageMask").toBool() || x.contains("SMask") || x.contains("Mask") || !x.contains("Width")
            || !x.contains("Height"))
            return;
        if (x.contains("BitsPerComponent") && x.value("BitsPerComponent").toNumber() < 2)
            return;
        const double w = x.value("Width").toNumber(), h = x.value("Height").toNumber();
        if (std::max(w, h) < 32 || std::min(w, h) < 8)
            return;
        Region region{quad};
        if (now.clip) {
            if (!axisAligned(now.ctm))
                return;
            const QRectF r = region.bounds().intersected(*now.clip);
            if (r.isEmpty() || !(r.width() > 0) || !(r.height() > 0))
                return;
            region.corners = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
        }
        if (signedArea(region.corners) < 0)
            std::reverse(region.corners.begin(), region.corners.end());
        m_found.regions << region;
    }

    void form(PdfScanner &s, const PdfObject &x)
    {
        if (m_walk->depth > deepest || !x.value("Resources").isDictionary())
            return;
        State copy = m_walk->now;
        const PdfObject group = x.value("Group");
        if (group.isDictionary() && group.value("K").toBool())
            return; // a knockout group
        const PdfObject m = x.value("Matrix");
        if (m.kind() == PdfObject::Kind::array && m.count() == 6) {
            const auto values = numbers(m);
            if (!values)
                return;
            copy.ctm = matrix(*values) * copy.ctm;
        }
        const PdfObject box = x.value("BBox");
        if (box.kind() == PdfObject::Kind::array && box.count() == 4) {
            const auto b = numbers(box);
            if (!b)
                return;
            const auto [x0, y0, x1, y1] = std::tuple((*b)[0], (*b)[1], (*b)[2], (*b)[3]);
            if (axisAligned(copy.ctm))
                copy.clip = clipped(copy.clip, copy.ctm.mapRect(QRectF(std::min(x0, x1), std::min(y0, y1),
                                                                        std::abs(x1 - x0), std::abs(y1 - y0))));
            else
                copy.oddClip = true;
        }
        Walk nested;
        nested.now = copy;
        nested.depth = m_walk->depth + 1;
        Walk *outer = std::exchange(m_walk, &nested);
        s.scanForm(x);
        m_walk = outer;
        if (m_found.spent)
            s.stop();
    }
};

} // namespace

QRectF Region::bounds() const
{
    if (corners.isEmpty())
        return {};
    double x0 = corners[0].x(), x1 = x0, y0 = corners[0].y(), y1 = y0;
    for (QPointF p : corners) {
        x0 = std::min(x0, p.x());
        x1 = std::max(x1, p.x());
        y0 = std::min(y0, p.y());
        y1 = std::max(y1, p.y());
    }
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

double signedArea(const QList<QPointF> &corners)
{
    if (corners.size() < 2)
        return 0;
    double sum = 0;
    for (qsizetype i = 0; i < corners.size(); ++i) {
        const QPointF a = corners[i], b = corners[(i + 1) % corners.size()];
        sum += a.x() * b.y() - b.x() * a.y();
    }
    return sum / 2;
}

double area(const QList<QPointF> &corners) { return std::abs(signedArea(corners)); }

Survey survey(const PdfPage &page)
{
    const QRectF crop = page.cropBox();
    const double total = std::max(1.0, crop.width() * crop.height());
    Found found;
    Surveyor(found).walkPage(page);
    Survey result;
    for (const Region &region : std::as_const(found.regions)) {
        const QRectF b = region.bounds();
        if (std::min(b.width(), b.height()) >= 6 && std::max(b.width(), b.height()) >= 12
            && area(region.corners) < pageShare * total)
            result.regions << region;
        if (result.regions.size() == limit)
            break;
    }
    result.pageSized = found.largest >= pageShare * total;
    return result;
}

} // namespace PagePhotos
