#include "FormRepair.h"

#include "FormRepairText.h"
#include "PDFBytesDocument.h"
#include "PDFBytesUpdate.h"

#include <QHash>
#include <QMap>

#include <algorithm>
#include <cmath>
#include <map>

using PDFBytes::Dict;
using PDFBytes::Document;
using PDFBytes::Value;

namespace FormRepair {

namespace {

const QString off = QStringLiteral("Off");

bool isDamaged(const Widget &widget, const Document &document)
{
    try {
        return !states(widget.dict, document);
    } catch (const PDFBytes::Failure &) {
        return true;
    }
}

std::optional<QString> onState(const std::optional<QStringList> &states)
{
    if (states)
        for (const QString &state : *states)
            if (state != off)
                return state;
    return std::nullopt;
}

// A name other than "Off" under /AS.
bool asIsOn(const Dict &dict)
{
    const auto as = dict.get(QStringLiteral("AS"));
    const auto name = as ? as->nameValue() : std::nullopt;
    return name && *name != off;
}

std::optional<Document> readable(const QByteArray &bytes)
{
    try {
        return Document(bytes);
    } catch (const PDFBytes::Failure &) {
        return std::nullopt;
    }
}

// The damaged checkboxes and radio buttons of a file; none when it has no form dictionary.
std::optional<int> countDamaged(const Document &document)
{
    try {
        if (!acroForm(document))
            return std::nullopt;
    } catch (const PDFBytes::Failure &) {
        return std::nullopt;
    }
    QList<Widget> all;
    try {
        all = widgets(document);
    } catch (const PDFBytes::Failure &) {
    }
    int count = 0;
    for (const Widget &widget : all)
        if (widget.isCheckboxOrRadio() && isDamaged(widget, document))
            ++count;
    return count;
}

qint64 generationOf(const Document &document, qint64 number)
{
    const auto it = document.offsets().find(number);
    return it == document.offsets().end() ? 0 : it->second.generation;
}

struct Repair {
    const Document &saved;
    const Document &original;
    qint64 next = 0;
    std::map<qint64, PDFBytes::Written> writes;
    QHash<qint64, qint64> copies; // original object number to the number of its copy

    void put(qint64 number, qint64 generation, const Dict &dict)
    {
        writes[number] = {number, generation, PDFBytes::bytes(Value::dictionary(dict))};
    }

    // A value of the original file made usable in the saved one: referenced objects are copied
    // under new numbers (once each), page-tree objects and values nested too deep become null.
    Value copy(const Value &value, int depth)
    {
        if (depth > 39)
            return Value::null();
        if (const auto list = value.array()) {
            QList<Value> out;
            for (const Value &element : *list)
                out.append(copy(element, depth + 1));
            return Value::list(out);
        }
        if (const auto dict = value.dict()) {
            Dict out;
            for (const auto &[key, entry] : dict->pairs) {
                if (PDFBytes::sameKey(key, QStringLiteral("Length")))
                    out.pairs.append({key, entry.ref() ? original.object(entry.ref()->number).value : entry});
                else
                    out.pairs.append({key, copy(entry, depth + 1)});
            }
            return Value::dictionary(out);
        }
        if (const auto ref = value.ref()) {
            if (const auto it = copies.constFind(ref->number); it != copies.constEnd())
                return Value::reference(*it, 0);
            const PDFBytes::Object object = original.object(ref->number);
            if (const auto dict = object.value.dict()) {
                const auto type = dict->get(QStringLiteral("Type"));
                const auto name = type ? type->nameValue() : std::nullopt;
                if (name == QStringLiteral("Page") || name == QStringLiteral("Pages") || name == QStringLiteral("Catalog"))
                    return Value::null();
            }
            const qint64 number = next++;
            copies.insert(ref->number, number);
            QByteArray body = PDFBytes::bytes(copy(object.value, depth + 1));
            if (object.stream)
                body += "\nstream\n" + *object.stream + "\nendstream";
            writes[number] = {number, 0, body};
            return Value::reference(number, 0);
        }
        return value;
    }

    // The source's /N, /D and /R copied into a new appearance dictionary.
    Dict appearance(const Widget &source)
    {
        Dict out;
        const auto ap = original.resolve(source.dict.get(QStringLiteral("AP")));
        const Dict sourceAP = ap && ap->dict() ? *ap->dict() : Dict();
        for (const char *key : {"N", "D", "R"}) {
            const auto entry = sourceAP.get(QLatin1StringView(key));
            if (!entry)
                continue;
            const Value target = entry->ref() ? original.object(entry->ref()->number).value : *entry;
            if (target.dict())
                out.set(QLatin1StringView(key), copy(*entry, 0));
        }
        return out;
    }
};

} // namespace

bool near(const QList<double> &a, const QList<double> &b)
{
    if (a.size() != 4 || b.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i)
        if (!(std::abs(a[i] - b[i]) < 0.5))
            return false;
    return true;
}

bool mayNeed(const QByteArray &bytes)
{
    const auto document = readable(bytes);
    if (!document)
        return false;
    try {
        const auto form = acroForm(*document);
        if (form && form->dict.contains(QStringLiteral("XFA")))
            return true;
    } catch (const PDFBytes::Failure &) {
        return false;
    }
    return countDamaged(*document).value_or(0) > 0;
}

int damaged(const QByteArray &bytes)
{
    const auto document = readable(bytes);
    return document ? countDamaged(*document).value_or(0) : 0;
}

bool valuesDiffer(const QList<Widget> &savedWidgets, const Document &savedDocument,
                  const QList<Widget> &originalWidgets, const Document &originalDocument)
{
    const auto values = [](const QList<Widget> &widgets, const Document &document) {
        QMap<QString, QString> out;
        for (const Widget &widget : widgets) {
            const auto field = document.object(widget.field).value.dict();
            QString value;
            if (field && field->contains(QStringLiteral("V")))
                value = text(document.resolve(field->get(QStringLiteral("V")))).value_or(QString());
            out.insert(widget.name, value == off ? QString() : value);
        }
        return out;
    };
    return values(savedWidgets, savedDocument) != values(originalWidgets, originalDocument);
}

Result repair(const QByteArray &savedBytes, const QByteArray &originalBytes, const QList<Live> &live)
{
    const Document saved(savedBytes);
    const Document original(originalBytes);
    const auto form = acroForm(saved);
    if (!form)
        return {};
    const QList<Widget> savedWidgets = widgets(saved);
    const QList<Widget> originalWidgets = widgets(original);
    Repair work{saved, original, saved.size(), {}, {}};
    Result result;

    // Where each damaged button's drawings can come from.
    QHash<qint64, Widget> sources;
    for (const Widget &widget : savedWidgets) {
        if (!widget.isCheckboxOrRadio() || states(widget.dict, saved))
            continue;
        const Widget *match = nullptr;
        for (const Widget &candidate : originalWidgets)
            if (candidate.page == widget.page && candidate.isCheckboxOrRadio() && candidate.name == widget.name
                && near(candidate.rect, widget.rect)) {
                match = &candidate;
                break;
            }
        if (match && states(match->dict, original))
            sources.insert(widget.number, *match);
        else
            ++result.unrepaired;
    }

    QList<qint64> fieldOrder;
    QHash<qint64, QList<Widget>> groups;
    for (const Widget &widget : savedWidgets) {
        if (!widget.isCheckboxOrRadio())
            continue;
        if (!groups.contains(widget.field))
            fieldOrder.append(widget.field);
        groups[widget.field].append(widget);
    }

    for (qint64 field : fieldOrder) {
        const QList<Widget> &group = groups[field];
        if (std::none_of(group.begin(), group.end(), [&](const Widget &w) { return sources.contains(w.number); }))
            continue;
        const auto read = saved.object(field).value.dict();
        if (!read)
            continue;
        Dict fieldDict = *read;

        QList<std::optional<QString>> onStates;
        QList<bool> on, checked;
        for (const Widget &widget : group) {
            const auto source = sources.constFind(widget.number);
            const auto state = onState(source != sources.constEnd() ? states(source->dict, original)
                                                                    : states(widget.dict, saved));
            onStates.append(state);
            const auto seen = std::find_if(live.begin(), live.end(), [&](const Live &l) {
                return l.page == widget.page && near(l.rect, widget.rect);
            });
            const bool userChecked = seen != live.end() ? seen->on : asIsOn(widget.dict);
            checked.append(userChecked);
            if (!state)
                on.append(false);
            else if (seen != live.end())
                on.append(seen->on);
            else
                on.append(source == sources.constEnd() && asIsOn(widget.dict));
        }
        QString value = off;
        for (qsizetype i = 0; i < group.size(); ++i)
            if (on[i]) {
                value = *onStates[i];
                break;
            }

        for (qsizetype i = 0; i < group.size(); ++i) {
            const Widget &widget = group[i];
            const bool isField = widget.number == field;
            Dict dict = isField ? fieldDict : widget.dict;
            if (const auto source = sources.constFind(widget.number); source != sources.constEnd()) {
                dict.set(QStringLiteral("AP"), Value::dictionary(work.appearance(*source)));
                // A button the user checked that can only be saved unchecked is not repaired.
                if (checked[i] && !on[i])
                    ++result.unrepaired;
                else
                    ++result.repaired;
            }
            dict.set(QStringLiteral("AS"), Value::name(on[i] ? *onStates[i] : off));
            if (isField) {
                fieldDict = dict;
            } else {
                dict.set(QStringLiteral("V"), std::nullopt);
                work.put(widget.number, widget.generation, dict);
            }
        }
        fieldDict.set(QStringLiteral("V"), Value::name(value));
        work.put(field, generationOf(saved, field), fieldDict);
    }

    if (form->dict.contains(QStringLiteral("XFA")) && valuesDiffer(savedWidgets, saved, originalWidgets, original)) {
        Dict changed = form->dict;
        changed.set(QStringLiteral("XFA"), std::nullopt);
        if (form->number) {
            work.put(*form->number, generationOf(saved, *form->number), changed);
            result.droppedXFA = true;
        } else if (const auto root = saved.trailer().get(QStringLiteral("Root")); root && root->ref()) {
            if (auto catalog = saved.object(root->ref()->number).value.dict()) {
                catalog->set(QStringLiteral("AcroForm"), Value::dictionary(changed));
                work.put(root->ref()->number, root->ref()->generation, *catalog);
                result.droppedXFA = true;
            }
        }
        // A catalog written directly into the trailer cannot be replaced: the XFA part stays.
    }

    if (!work.writes.empty()) {
        QList<PDFBytes::Written> ordered;
        for (const auto &[number, written] : work.writes)
            ordered.append(written);
        result.data = PDFBytes::update(saved, ordered, work.next);
    }
    return result;
}

} // namespace FormRepair
