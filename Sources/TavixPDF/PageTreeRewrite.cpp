/*
 * Applies a page plan to a file's bytes and checks the outcome. patch collects the changed
 * objects, which are the pages, one flat page tree, the labels, the outline and the catalog, and
 * hands them together to PDFBytes::update. verify then opens the old and the new bytes with the
 * PDF engine and compares them page by page. patch does not call verify, so a caller that wants
 * the check has to run it on the result.
 */
#include "PageTreeRewrite.h"

#include "PDFBytesDocument.h"
#include "PDFBytesUpdate.h"
#include "PageTreeLabels.h"
#include "PageTreeOutline.h"

#include <Pdf/PdfDocument.h>
#include <Pdf/PdfFailure.h>

#include <QSet>

#include <charconv>
#include <cmath>

using PDFBytes::Dict;
using PDFBytes::Document;
using PDFBytes::Value;
using PDFBytes::Written;

namespace PageTree {

namespace {

PDFBytes::Failure noPages()
{
    return PDFBytes::Failure::missing(QStringLiteral("Pages"));
}

QByteArray body(const Dict &dict)
{
    return PDFBytes::bytes(Value::dictionary(dict));
}

// In points, so the upper bound is 200 inches. The bounds are inclusive.
bool sizeOk(double side)
{
    return std::isfinite(side) && side >= 1 && side <= 14400;
}

// Opened for a check: a file the engine has to repair counts as one that does not open.
PdfDocument openChecked(const QByteArray &bytes)
{
    try {
        PdfDocument document = PdfDocument::fromBytes(bytes);
        if (document.wasRepaired())
            throw noPages();
        return document;
    } catch (const PdfFailure &) {
        throw noPages();
    }
}

// Compares exactly, whereas the == of QRectF allows small differences.
bool sameBox(const QRectF &a, const QRectF &b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

// Compares one page of the new file with its plan item. The old page is looked up by item.index,
// while index is the position in the new file.
bool pageMatches(const Item &item, const PdfPage &page, const PdfDocument &base, const QStringList &labels,
                 const QStringList &baseLabels, bool compareLabels, int index)
{
    // A new page must be empty and have the planned size. The tolerance is needed because number()
    // keeps only three decimals.
    if (item.kind == Item::Kind::Blank) {
        const QRectF media = page.mediaBox();
        return page.text().string().isEmpty() && page.annotations().isEmpty()
            && std::abs(media.width() - item.width) < 0.01 && std::abs(media.height() - item.height) < 0.01;
    }
    if (item.index < 0 || item.index >= base.pageCount())
        return false;
    const PdfPage old = base.page(int(item.index));
    // Rotation and boxes may have been inherited in the old file, so this also checks that patch
    // copied them to the page.
    if (page.text().string() != old.text().string() || page.rotation() != old.rotation()
        || !sameBox(page.mediaBox(), old.mediaBox()) || !sameBox(page.cropBox(), old.cropBox())
        || page.annotations().size() != old.annotations().size())
        return false;
    return !compareLabels || labels.value(index) == baseLabels.value(int(item.index));
}

} // namespace

QString number(double value)
{
    // The bound keeps the cast inside the range of qint64.
    if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 9e18)
        return QString::number(qint64(value));
    // Wide enough for the longest double, which has 309 digits before the point. A value such as
    // 612.5 is first written as 612.500 and then loses its zeros.
    char buffer[400];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    QString text = ec == std::errc() ? QString::fromLatin1(buffer, end - buffer) : QStringLiteral("0");
    while (text.endsWith(u'0'))
        text.chop(1);
    return text;
}

// Builds the new file without changing the input. Throws Failure for a plan that cannot be met and
// PDFBytes::Failure when the catalog or page tree cannot be read. Each page may be used once only,
// because it keeps its object number and an object can have only one parent.
QByteArray patch(const QByteArray &bytes, const QList<Item> &plan)
{
    const Document document(bytes);

    const auto rootEntry = document.trailer().get(QStringLiteral("Root"));
    const auto rootRef = rootEntry ? rootEntry->ref() : std::nullopt;
    const auto rootValue = rootRef ? std::optional(document.object(rootRef->number).value) : rootEntry;
    const auto catalogRead = rootValue ? rootValue->dict() : std::nullopt;
    if (!catalogRead)
        throw noPages();
    const auto pagesEntry = catalogRead->get(QStringLiteral("Pages"));
    // Every page will name the tree root as its parent, so the root must be an object that can be
    // referred to.
    const auto treeRef = pagesEntry ? pagesEntry->ref() : std::nullopt;
    if (!treeRef)
        throw noPages();
    const auto treeRead = document.object(treeRef->number).value.dict();
    if (!treeRead)
        throw noPages();

    const QList<PDFBytes::Page> pages = document.pages();
    if (plan.isEmpty())
        throw Failure::noPagesLeft();

    const auto generationOf = [&](qint64 number) {
        const auto it = document.offsets().find(number);
        return it == document.offsets().end() ? qint64(0) : it->second.generation;
    };
    const Value treeReference = Value::reference(treeRef->number, generationOf(treeRef->number));

    // New objects are numbered from here up. The value reached at the end goes to update along
    // with the objects.
    qint64 next = document.size();
    QList<Written> written;
    QList<Value> kids;
    QSet<qint64> named;
    for (const Item &item : plan) {
        if (item.kind == Item::Kind::Existing) {
            if (item.index < 0 || item.index >= pages.size())
                throw Failure::noSuchPage(item.index);
            if (named.contains(item.index))
                throw Failure::pageUsedTwice(item.index);
            named.insert(item.index);
            const PDFBytes::Page &page = pages[item.index];
            Dict dict = page.dict;
            // The new tree has a single level, so what a page inherited from nodes in between
            // would be lost. Such values are copied into the page, and its own entries win.
            for (const QString &key : inheritable)
                if (!dict.contains(key))
                    if (const auto value = page.inherited.get(key))
                        dict.set(key, *value);
            dict.set(QStringLiteral("Parent"), treeReference);
            written.append({page.number, page.generation, body(dict)});
            kids.append(Value::reference(page.number, page.generation));
        } else {
            if (!sizeOk(item.width) || !sizeOk(item.height))
                throw Failure::badSize();
            Dict dict;
            dict.set(QStringLiteral("Type"), Value::name(QStringLiteral("Page")));
            dict.set(QStringLiteral("Parent"), treeReference);
            dict.set(QStringLiteral("MediaBox"), Value::list({Value::number(QStringLiteral("0")), Value::number(QStringLiteral("0")),
                                                              Value::number(number(item.width)),
                                                              Value::number(number(item.height))}));
            dict.set(QStringLiteral("Resources"), Value::dictionary(Dict()));
            written.append({next, 0, body(dict)});
            kids.append(Value::reference(next, 0));
            ++next;
        }
    }
    // A dropped page is overwritten with null under its own number, so a link elsewhere that still
    // names it finds nothing instead of the old page.
    for (qsizetype i = 0; i < pages.size(); ++i)
        if (!named.contains(i))
            written.append({pages[i].number, pages[i].generation, "null"});

    // The old root keeps its number and its other entries but now lists every page directly. It is
    // the top of the tree, so it may have no parent.
    Dict tree = *treeRead;
    tree.set(QStringLiteral("Type"), Value::name(QStringLiteral("Pages")));
    tree.set(QStringLiteral("Kids"), Value::list(kids));
    tree.set(QStringLiteral("Count"), Value::number(QString::number(kids.size())));
    tree.set(QStringLiteral("Parent"), std::nullopt);
    written.append({treeRef->number, generationOf(treeRef->number), body(tree)});

    Dict catalog = *catalogRead;
    if (catalog.contains(QStringLiteral("PageLabels"))) {
        const QStringList shown = shownLabels(bytes);
        QList<Value> nums;
        // Plain numbering is made afresh: after page 2 of 4 is dropped, the rest read 1, 2, 3 and
        // not 1, 3, 4. Other labels stay with their pages.
        if (plain(shown))
            nums = {Value::number(QStringLiteral("0")), Value::dictionary(Dict({{QStringLiteral("S"), Value::name(QStringLiteral("D"))}}))};
        else
            nums = labels(document, plan, shown);
        catalog.set(QStringLiteral("PageLabels"), Value::dictionary(Dict({{QStringLiteral("Nums"), Value::list(nums)}})));
    }

    if (const auto outline = prunedOutline(document, *catalogRead, bytes, plan)) {
        written.append(outline->written);
        // With no item left the catalog must stop naming the outline, and a setting that opens the
        // outline panel goes with it.
        if (!outline->any) {
            catalog.set(QStringLiteral("Outlines"), std::nullopt);
            const auto mode = catalog.get(QStringLiteral("PageMode"));
            if (mode && mode->nameValue() == QStringLiteral("UseOutlines"))
                catalog.set(QStringLiteral("PageMode"), std::nullopt);
        }
    }

    if (!(catalog == *catalogRead) && rootRef)
        written.append({rootRef->number, rootRef->generation, body(catalog)});

    return PDFBytes::update(document, written, next);
}

// Returns quietly when the new file matches the plan and throws otherwise. The page count is
// compared first, so that each plan item has a page at its position.
void verify(const QByteArray &rewritten, const QByteArray &base, const QList<Item> &plan)
{
    const PdfDocument before = openChecked(base);
    const PdfDocument after = openChecked(rewritten);
    if (after.pageCount() != plan.size())
        throw Failure::wrongPageCount();

    QStringList beforeLabels, afterLabels;
    try {
        beforeLabels = before.pageLabels();
        afterLabels = after.pageLabels();
    } catch (const PdfFailure &) {
        throw noPages();
    }
    // Plain labels are renumbered by patch, so a moved page rightly gets another one. They are
    // checked as a whole here and not compared page by page below.
    const bool wasPlain = plain(beforeLabels);
    if (wasPlain && !plain(afterLabels))
        throw Failure::pageChanged(0);

    for (int i = 0; i < plan.size(); ++i) {
        bool same = false;
        try {
            same = pageMatches(plan[i], after.page(i), before, afterLabels, beforeLabels, !wasPlain, i);
        } catch (const PdfFailure &) {
            // A page the engine cannot read counts as changed.
            same = false;
        }
        if (!same)
            throw Failure::pageChanged(i);
    }
    verifyOutline(after, before, plan);
}

} // namespace PageTree
