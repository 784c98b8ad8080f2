#include "FormFlatten.h"

#include "FormRepairText.h"
#include "PDFBytesDocument.h"

#include <QSet>

#include <algorithm>
#include <charconv>
#include <cmath>

using PDFBytes::Dict;
using PDFBytes::Document;
using PDFBytes::Value;
using PDFBytes::Written;

namespace FormFlatten {

namespace {

const QString off = QStringLiteral("Off");

std::optional<Dict> dictOf(const std::optional<Value> &value)
{
    return value ? value->dict() : std::nullopt;
}

// The numbers of an array (through a reference); none when it is not an array.
std::optional<QList<double>> numbers(const Document &document, const std::optional<Value> &entry)
{
    const auto value = document.resolve(entry);
    const auto list = value ? value->array() : std::nullopt;
    if (!list)
        return std::nullopt;
    QList<double> out;
    for (const Value &element : *list)
        if (const auto d = element.doubleValue())
            out.append(*d);
    return out;
}

qint64 generationOf(const Document &document, qint64 number)
{
    const auto it = document.offsets().find(number);
    return it == document.offsets().end() ? 0 : it->second.generation;
}

// A reference to an object with a non-empty stream.
std::optional<qint64> drawing(const Document &document, const std::optional<Value> &value)
{
    const auto ref = value ? value->ref() : std::nullopt;
    if (!ref)
        return std::nullopt;
    const PDFBytes::Object object = document.object(ref->number);
    if (object.stream && !object.stream->isEmpty())
        return ref->number;
    return std::nullopt;
}

} // namespace

QString num(double value)
{
    if (value == std::round(value) && std::abs(value) < 1e9)
        return QString::number(qint64(value));
    char buffer[400];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 5);
    QString text = ec == std::errc() ? QString::fromLatin1(buffer, end - buffer) : QStringLiteral("0");
    while (text.endsWith(u'0'))
        text.chop(1);
    return text;
}

Written content(qint64 number, const QString &text)
{
    const QByteArray data = text.toUtf8();
    return {number, 0, "<< /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream"};
}

std::optional<QList<double>> placement(const QList<double> &box, const QList<double> &matrix, const QList<double> &rect)
{
    if (box.size() != 4 || matrix.size() != 6 || rect.size() != 4)
        return std::nullopt;
    const double a = matrix[0], b = matrix[1], c = matrix[2], d = matrix[3], e = matrix[4], f = matrix[5];
    double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    for (const auto &[x, y] : {std::pair{box[0], box[1]}, {box[0], box[3]}, {box[2], box[1]}, {box[2], box[3]}}) {
        const double tx = a * x + c * y + e, ty = b * x + d * y + f;
        minX = std::min(minX, tx);
        maxX = std::max(maxX, tx);
        minY = std::min(minY, ty);
        maxY = std::max(maxY, ty);
    }
    const double left = std::min(rect[0], rect[2]), bottom = std::min(rect[1], rect[3]);
    const double width = std::max(rect[0], rect[2]) - left, height = std::max(rect[1], rect[3]) - bottom;
    const double sx = maxX - minX > 1e-9 ? width / (maxX - minX) : 1;
    const double sy = maxY - minY > 1e-9 ? height / (maxY - minY) : 1;
    const QList<double> out = {sx, 0, 0, sy, left - sx * minX, bottom - sy * minY};
    // A NaN or an infinity from the file must never reach a content stream.
    if (!std::all_of(out.begin(), out.end(), [](double v) { return std::isfinite(v); }))
        return std::nullopt;
    return out;
}

std::optional<qint64> appearance(const FormRepair::Widget &widget, const Document &document)
{
    const auto ap = dictOf(document.resolve(widget.dict.get(QStringLiteral("AP"))));
    const auto normal = ap ? ap->get(QStringLiteral("N")) : std::nullopt;
    if (!normal)
        return std::nullopt;
    if (const auto single = drawing(document, normal))
        return single;
    const auto states = dictOf(document.resolve(normal));
    if (!states)
        return std::nullopt;
    const auto as = widget.dict.get(QStringLiteral("AS"));
    const QString state = FormRepair::unescape(as && as->nameValue() ? *as->nameValue() : off);
    for (const auto &[key, value] : states->pairs)
        if (FormRepair::unescape(key) == state)
            return drawing(document, value);
    return std::nullopt;
}

bool isFilled(const FormRepair::Widget &widget, const Document &document)
{
    if (!widget.type)
        return false;
    if (widget.isCheckboxOrRadio()) {
        const auto as = widget.dict.get(QStringLiteral("AS"));
        const auto name = as ? as->nameValue() : std::nullopt;
        return name && *name != off;
    }
    if (*widget.type != QStringLiteral("Tx") && *widget.type != QStringLiteral("Ch"))
        return false;
    const auto field = document.object(widget.field).value.dict();
    if (!field)
        return false;
    const auto value = document.resolve(field->get(QStringLiteral("V")));
    if (!value)
        return false;
    if (const auto list = value->array())
        return !list->isEmpty();
    const auto text = FormRepair::text(value);
    return text && !text->isEmpty();
}

Result flatten(const QByteArray &bytes, double nudge)
{
    const Document document(bytes);
    const QList<FormRepair::Widget> widgets = FormRepair::widgets(document);
    const auto form = FormRepair::acroForm(document);
    if (!form && widgets.isEmpty())
        throw Failure::noForm();

    const auto rootEntry = document.trailer().get(QStringLiteral("Root"));
    const auto rootRef = rootEntry ? rootEntry->ref() : std::nullopt;
    auto catalog = rootRef ? document.object(rootRef->number).value.dict() : std::nullopt;
    if (!catalog)
        throw PDFBytes::Failure::missing(QStringLiteral("Root"));

    const auto defaults = form ? form->dict.get(QStringLiteral("DR")) : std::nullopt;
    qint64 next = document.size();
    QList<Written> writes;
    QSet<qint64> rewritten;
    Result result;

    const QList<PDFBytes::Page> pages = document.pages();
    for (qsizetype index = 0; index < pages.size(); ++index) {
        QList<FormRepair::Widget> onPage;
        for (const FormRepair::Widget &widget : widgets)
            if (widget.page == index)
                onPage.append(widget);
        if (onPage.isEmpty())
            continue;
        const PDFBytes::Page &page = pages[index];
        Dict resources = dictOf(document.resolve(page.inherited.get(QStringLiteral("Resources")))).value_or(Dict());
        Dict xobjects = dictOf(document.resolve(resources.get(QStringLiteral("XObject")))).value_or(Dict());
        QString lines;
        int counter = 0;
        int drawnHere = 0;
        result.removed += int(onPage.size());

        for (const FormRepair::Widget &widget : onPage) {
            const auto flags = document.resolve(widget.dict.get(QStringLiteral("F")));
            const auto f = flags ? flags->intValue() : std::nullopt;
            if (f && (*f & (2 | 32)))
                continue; // hidden, or not to be viewed
            if (widget.isPushbutton())
                continue;
            const auto number = appearance(widget, document);
            if (!number) {
                if (isFilled(widget, document))
                    throw Failure::noAppearance(widget.name);
                continue;
            }
            const PDFBytes::Object object = document.object(*number);
            auto stream = object.value.dict();
            if (!stream || !object.stream)
                continue;
            const auto box = numbers(document, stream->get(QStringLiteral("BBox"))).value_or(QList<double>());
            const auto matrix = numbers(document, stream->get(QStringLiteral("Matrix"))).value_or(QList<double>{1, 0, 0, 1, 0, 0});
            auto place = placement(box, matrix, widget.rect);
            if (place)
                (*place)[4] += nudge;
            if (!place || !std::isfinite((*place)[4])) {
                if (isFilled(widget, document))
                    throw Failure::noAppearance(widget.name);
                continue;
            }

            const qint64 generation = generationOf(document, *number);
            const bool addDefaults = defaults && !stream->contains(QStringLiteral("Resources"));
            const auto subtype = stream->get(QStringLiteral("Subtype"));
            const bool isForm = subtype && subtype->nameValue() == QStringLiteral("Form");
            if (!rewritten.contains(*number) && (!isForm || addDefaults)) {
                stream->set(QStringLiteral("Type"), Value::name(QStringLiteral("XObject")));
                stream->set(QStringLiteral("Subtype"), Value::name(QStringLiteral("Form")));
                if (addDefaults)
                    stream->set(QStringLiteral("Resources"), *defaults);
                stream->set(QStringLiteral("Length"), Value::number(QString::number(object.stream->size())));
                writes.append({*number, generation,
                               PDFBytes::bytes(Value::dictionary(*stream)) + "\nstream\n" + *object.stream + "\nendstream"});
                rewritten.insert(*number);
            }

            QString name;
            do
                name = QStringLiteral("TavixField") + QString::number(++counter);
            while (xobjects.contains(name));
            xobjects.set(name, Value::reference(*number, generation));
            const QList<double> &p = *place;
            lines += QStringLiteral("q %1 0 0 %2 %3 %4 cm /%5 Do Q\n").arg(num(p[0]), num(p[3]), num(p[4]), num(p[5]), name);
            ++drawnHere;
        }
        result.drawn += drawnHere;

        Dict dict = page.dict;
        const auto annotsValue = document.resolve(dict.get(QStringLiteral("Annots")));
        QList<Value> annots = annotsValue && annotsValue->array() ? *annotsValue->array() : QList<Value>();
        annots.removeIf([&](const Value &entry) {
            const auto ref = entry.ref();
            return ref && std::any_of(onPage.begin(), onPage.end(), [&](const FormRepair::Widget &w) { return w.number == ref->number; });
        });
        dict.set(QStringLiteral("Annots"), annots.isEmpty() ? std::nullopt : std::optional(Value::list(annots)));

        if (drawnHere > 0) {
            resources.set(QStringLiteral("XObject"), Value::dictionary(xobjects));
            dict.set(QStringLiteral("Resources"), Value::dictionary(resources));
            QList<Value> contents = {Value::reference(next, 0)};
            const auto old = dict.get(QStringLiteral("Contents"));
            if (const auto list = old ? old->array() : std::nullopt) {
                contents.append(*list);
            } else if (const auto ref = old ? old->ref() : std::nullopt) {
                const PDFBytes::Object target = document.object(ref->number);
                if (target.stream)
                    contents.append(*old);
                else if (const auto inner = target.value.array())
                    contents.append(*inner);
            }
            contents.append(Value::reference(next + 1, 0));
            dict.set(QStringLiteral("Contents"), Value::list(contents));
            writes.append(content(next, QStringLiteral("q\n")));
            writes.append(content(next + 1, QStringLiteral("Q\n") + lines));
            next += 2;
        }
        writes.append({page.number, page.generation, PDFBytes::bytes(Value::dictionary(dict))});
    }

    catalog->set(QStringLiteral("AcroForm"), std::nullopt);
    writes.append({rootRef->number, rootRef->generation, PDFBytes::bytes(Value::dictionary(*catalog))});
    result.data = PDFBytes::update(document, writes, next);
    return result;
}

} // namespace FormFlatten
