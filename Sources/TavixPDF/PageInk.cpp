#include "PageInk.h"

#include <Pdf/PdfFailure.h>
#include <Pdf/PdfPage.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

struct State {
    PageInk ink;
    std::vector<PdfMatrix> ctm; // the last entry is the current transformation matrix
    PdfMatrix tm, tlm;
    double leading = 0;
    int depth = 0;
    int inOwn = 0;

    const PdfMatrix &current() const { return ctm.back(); }

    void nextLine()
    {
        tlm = PdfMatrix::translation(0, -leading) * tlm;
        tm = tlm;
    }

    void show(PdfScanner &scanner, qsizetype bytes)
    {
        if (inOwn > 0) {
            ink.own = true;
            return;
        }
        ink.otherChars += int(std::min<qsizetype>(bytes, PageInk::charLimit + 1));
        if (ink.otherChars > PageInk::charLimit) {
            ink.overLimit = true;
            scanner.stop();
            return;
        }
        const PdfMatrix t = tm * current();
        ink.runs.append({QPointF(t.e, t.f), std::abs(t.a) < std::abs(t.b)});
    }

    void paint() { ink.images.append(current().mapRect(QRectF(0, 0, 1, 1))); }
};

// Six numbers popped in reverse: the last operand first.
std::optional<PdfMatrix> popMatrix(PdfScanner &s)
{
    double v[6];
    for (int i = 5; i >= 0; --i) {
        auto n = s.popNumber();
        if (!n)
            return std::nullopt;
        v[i] = *n;
    }
    return PdfMatrix{v[0], v[1], v[2], v[3], v[4], v[5]};
}

PdfMatrix formMatrix(const PdfObject &form)
{
    const PdfObject m = form.value("Matrix");
    if (m.kind() != PdfObject::Kind::array || m.count() != 6)
        return {};
    double v[6];
    for (int i = 0; i < 6; ++i)
        v[i] = m.at(i).toNumber();
    return PdfMatrix{v[0], v[1], v[2], v[3], v[4], v[5]};
}

bool isOwnLayer(const PdfObject &form)
{
    const PdfObject flag = form.value("TavixOCR");
    return flag.kind() == PdfObject::Kind::boolean && flag.toBool();
}

void doXObject(State &st, PdfScanner &s)
{
    const auto name = s.popName();
    if (!name)
        return;
    const PdfObject x = s.resource("XObject", *name);
    if (x.kind() != PdfObject::Kind::stream)
        return;
    const QByteArray subtype = x.value("Subtype").name();
    if (subtype == "Image") {
        st.paint();
        return;
    }
    if (subtype != "Form")
        return;
    if (st.depth > 7) {
        st.ink.unsure = true;
        s.stop();
        return;
    }
    const bool own = isOwnLayer(x);
    const PdfMatrix tm = st.tm, tlm = st.tlm;
    const double leading = st.leading;
    std::vector<PdfMatrix> saved{formMatrix(x) * st.current()};
    std::swap(saved, st.ctm);
    ++st.depth;
    st.inOwn += own ? 1 : 0;
    const PdfScanResult result = s.scanForm(x);
    --st.depth;
    st.inOwn -= own ? 1 : 0;
    std::swap(saved, st.ctm);
    st.tm = tm;
    st.tlm = tlm;
    st.leading = leading;
    if (result == PdfScanResult::failed && !st.ink.overLimit)
        st.ink.unsure = true;
    if (st.ink.overLimit || st.ink.unsure)
        s.stop();
}

} // namespace

PageInk PageInk::measure(const PdfPage &page, const PdfMatrix &display)
{
    State st;
    st.ctm.push_back(display);
    PdfOperatorTable table;
    table.set("q", [&](PdfScanner &) { st.ctm.push_back(st.current()); });
    table.set("Q", [&](PdfScanner &) {
        if (st.ctm.size() > 1)
            st.ctm.pop_back();
    });
    table.set("cm", [&](PdfScanner &s) {
        if (auto m = popMatrix(s))
            st.ctm.back() = *m * st.current();
    });
    table.set("BT", [&](PdfScanner &) { st.tm = st.tlm = PdfMatrix(); });
    table.set("Tm", [&](PdfScanner &s) {
        if (auto m = popMatrix(s))
            st.tm = st.tlm = *m;
    });
    auto moveLine = [&](PdfScanner &s, bool setLeading) {
        const auto ty = s.popNumber();
        const auto tx = s.popNumber();
        if (!tx || !ty)
            return;
        st.tlm = PdfMatrix::translation(*tx, *ty) * st.tlm;
        st.tm = st.tlm;
        if (setLeading)
            st.leading = -*ty;
    };
    table.set("Td", [=](PdfScanner &s) { moveLine(s, false); });
    table.set("TD", [=](PdfScanner &s) { moveLine(s, true); });
    table.set("TL", [&](PdfScanner &s) {
        if (auto l = s.popNumber())
            st.leading = *l;
    });
    table.set("T*", [&](PdfScanner &) { st.nextLine(); });
    table.set("Tj", [&](PdfScanner &s) {
        const auto text = s.popString();
        st.show(s, text ? text->size() : 0);
    });
    table.set("'", [&](PdfScanner &s) {
        st.nextLine();
        const auto text = s.popString();
        st.show(s, text ? text->size() : 0);
    });
    table.set("\"", [&](PdfScanner &s) {
        const auto text = s.popString();
        const auto charSpacing = s.popNumber();
        const auto wordSpacing = s.popNumber();
        if (!charSpacing || !wordSpacing)
            return;
        st.nextLine();
        st.show(s, text ? text->size() : 0);
    });
    table.set("TJ", [&](PdfScanner &s) {
        const auto array = s.popArray();
        qsizetype bytes = 0;
        if (array)
            for (int i = 0; i < array->count(); ++i) {
                const PdfObject item = array->at(i);
                if (item.kind() == PdfObject::Kind::string)
                    bytes += item.bytes().size();
            }
        st.show(s, bytes);
    });
    table.set("EI", [&](PdfScanner &) { st.paint(); });
    table.set("Do", [&](PdfScanner &s) { doXObject(st, s); });

    PdfScanResult result = PdfScanResult::failed;
    try {
        result = page.scanContent(table);
    } catch (const PdfFailure &) {
    }
    if (result == PdfScanResult::failed && !st.ink.overLimit)
        st.ink.unsure = true;
    return st.ink;
}

bool PageInk::isStampedScan(QSizeF size) const
{
    const double w = size.width(), h = size.height();
    if (overLimit || unsure || otherChars < 1 || runs.isEmpty() || !(w > 0) || !(h > 0))
        return false;
    const QRectF pageRect(0, 0, w, h);
    QRectF united;
    double sum = 0;
    bool any = false;
    for (const QRectF &image : images) {
        const QRectF clip = image.normalized().intersected(pageRect);
        if (clip.isEmpty())
            continue;
        united = any ? united.united(clip) : clip;
        sum += clip.width() * clip.height();
        any = true;
    }
    if (!any)
        return false;
    const double area = w * h;
    if (united.width() * united.height() < 0.9 * area || std::min(area, sum) < 0.9 * area)
        return false;
    const double low = 0.07, high = 1 - 0.07;
    for (const Run &run : runs) {
        const bool inBand = run.vertical ? run.origin.x() <= low * w || run.origin.x() >= high * w
                                         : run.origin.y() <= low * h || run.origin.y() >= high * h;
        if (!inBand)
            return false;
    }
    return true;
}
