/*
 * Surveys a document's form without changing it. The main pass goes through each page's
 * annotations, keeps the widgets, and climbs from each one through its parents to collect what a
 * field may inherit: name, type and flags. An unreadable annotation or parent costs only that
 * widget or the rest of its climb, while other read failures reach the caller. The form dictionary
 * and the appearance states are separate lookups that need no earlier survey.
 */
#include "FormRepairWidgets.h"

#include "FormRepairText.h"
#include "PDFBytesDocument.h"

#include <QSet>

using PDFBytes::Dict;
using PDFBytes::Document;
using PDFBytes::Failure;
using PDFBytes::Value;

namespace FormRepair {

namespace {

std::optional<Value> entry(const Dict &dict, const char *key)
{
    return dict.get(QLatin1StringView(key));
}

} // namespace

QList<Widget> widgets(const Document &document)
{
    QList<Widget> result;
    const QList<PDFBytes::Page> pages = document.pages();
    for (qsizetype pageIndex = 0; pageIndex < pages.size(); ++pageIndex) {
        const auto annots = document.resolve(entry(pages[pageIndex].dict, "Annots"));
        const auto list = annots ? annots->array() : std::nullopt;
        if (!list)
            continue;
        for (const Value &element : *list) {
            const auto ref = element.ref();
            // A widget is identified by its object number, so an annotation written directly into
            // the array is passed over.
            if (!ref)
                continue;
            std::optional<Dict> dict;
            try {
                dict = document.object(ref->number).value.dict();
            } catch (const Failure &) {
                continue;
            }
            if (!dict)
                continue;
            const auto subtype = entry(*dict, "Subtype");
            if (!subtype || subtype->nameValue() != QStringLiteral("Widget"))
                continue;

            Widget widget;
            widget.page = int(pageIndex);
            widget.number = ref->number;
            widget.generation = ref->generation;
            widget.dict = *dict;

            QStringList partialNames;
            std::optional<qint64> field;
            std::optional<qint64> flags;
            // Starting with the widget's own number, this set ends the climb when a /Parent chain
            // loops back on itself.
            QSet<qint64> visited{ref->number};
            Dict node = *dict;
            qint64 nodeNumber = ref->number;
            // Climbs from the widget to the top of its field tree; the nearest value wins, while
            // names pile up in front. A widget without /T under a parent "b" under a grandparent
            // "a" gets the name "a.b" and the parent's number as its field.
            for (;;) {
                const auto t = entry(node, "T");
                if (const auto partial = text(t))
                    partialNames.prepend(*partial);
                if (!widget.type)
                    if (const auto ft = entry(node, "FT"))
                        widget.type = ft->nameValue();
                // Tests for presence, not value: an explicit 0 near the widget ends the search and
                // hides the flags of a parent.
                if (!flags)
                    if (const auto ff = document.resolve(entry(node, "Ff")))
                        flags = ff->intValue();
                // The mere presence of /T decides the field, even if its value gives no text for
                // the name.
                if (!field && t)
                    field = nodeNumber;

                const auto parent = entry(node, "Parent");
                const auto parentRef = parent ? parent->ref() : std::nullopt;
                if (!parentRef || visited.contains(parentRef->number))
                    break;
                std::optional<Dict> parentDict;
                try {
                    parentDict = document.object(parentRef->number).value.dict();
                } catch (const Failure &) {
                    // What was gathered below the unreadable parent is kept.
                    break;
                }
                if (!parentDict)
                    break;
                visited.insert(parentRef->number);
                node = *parentDict;
                nodeNumber = parentRef->number;
            }
            widget.field = field.value_or(ref->number);
            widget.name = partialNames.join(u'.');
            widget.flags = flags.value_or(0);

            // Entries that are not numbers are left out, so the list may not hold four; check its
            // size before indexing.
            if (const auto rect = document.resolve(entry(*dict, "Rect")))
                if (const auto numbers = rect->array())
                    for (const Value &n : *numbers)
                        if (const auto d = n.doubleValue())
                            widget.rect.append(*d);
            result.append(widget);
        }
    }
    return result;
}

std::optional<AcroForm> acroForm(const Document &document)
{
    const auto root = document.resolve(document.trailer().get(QStringLiteral("Root")));
    const auto catalog = root ? root->dict() : std::nullopt;
    // Left unresolved on purpose: a reference here supplies the object number that is reported
    // with the dictionary.
    const auto form = catalog ? entry(*catalog, "AcroForm") : std::nullopt;
    if (!form)
        return std::nullopt;
    if (const auto ref = form->ref()) {
        if (const auto dict = document.object(ref->number).value.dict())
            return AcroForm{ref->number, *dict};
        return std::nullopt;
    }
    if (const auto dict = form->dict())
        return AcroForm{std::nullopt, *dict};
    return std::nullopt;
}

// For /N << /Yes 5 0 R /Off 6 0 R >> the answer is "Yes" and "Off"; the drawings themselves are
// not opened.
std::optional<QStringList> states(const Dict &widget, const Document &document)
{
    const auto ap = document.resolve(entry(widget, "AP"));
    const auto apDict = ap ? ap->dict() : std::nullopt;
    const auto normal = apDict ? entry(*apDict, "N") : std::nullopt;
    if (!normal)
        return std::nullopt;
    std::optional<Value> value = normal;
    if (const auto ref = normal->ref()) {
        // Fetched as an object because the stream mark is needed: a stream is one drawing, and its
        // dictionary keys must not pass for state names.
        const PDFBytes::Object object = document.object(ref->number);
        if (object.stream)
            return std::nullopt;
        value = object.value;
    }
    if (const auto dict = value->dict())
        return dict->keys();
    return std::nullopt;
}

} // namespace FormRepair
