#include "TextLayerWriter.h"

#include "PDFBytes.h"

#include <algorithm>
#include <vector>

namespace TextLayer {

namespace {

using PDFBytes::Dict;
using PDFBytes::Value;

Failure shape(const QString &what)
{
    return Failure{Failure::Kind::overlayShape, -1, what};
}

std::optional<Dict> dictOf(const std::optional<Value> &value)
{
    return value ? value->dict() : std::nullopt;
}

// Copies objects of the overlay into the base's numbering, each at most once, and collects what
// the update writes.
class Writer {
public:
    Writer(const PDFBytes::Document &overlay, qint64 next) : m_overlay(overlay), next(next) {}

    Value copy(const Value &value)
    {
        if (const auto ref = value.ref())
            return Value::reference(copyObject(ref->number), 0);
        if (const auto list = value.array()) {
            QList<Value> out;
            out.reserve(list->size());
            for (const Value &element : *list)
                out.append(copy(element));
            return Value::list(out);
        }
        if (const auto dict = value.dict()) {
            Dict out;
            out.pairs.reserve(dict->pairs.size());
            for (const auto &[key, element] : dict->pairs)
                out.pairs.append({key, copy(element)});
            return Value::dictionary(out);
        }
        return value;
    }

    qint64 copyObject(qint64 number)
    {
        if (const auto it = m_copied.find(number); it != m_copied.end())
            return it->second;
        const PDFBytes::Object object = m_overlay.object(number);
        // The overlay's resources are fonts and their parts; a page or the page tree here would
        // pull the overlay document itself into the file.
        if (const auto dict = object.value.dict())
            if (const auto type = dict->get(QStringLiteral("Type")); type && type->nameValue())
                for (const char *bad : {"Page", "Pages", "Catalog"})
                    if (*type->nameValue() == QLatin1StringView(bad))
                        throw shape(QStringLiteral("a font refers to a ") + QLatin1StringView(bad));
        const qint64 copied = next++;
        m_copied[number] = copied; // before the copy, so that reference cycles end
        const Value value = copy(object.value);
        add(copied, 0, body(value, object.stream));
        return copied;
    }

    static QByteArray body(const Value &value, const std::optional<QByteArray> &stream)
    {
        if (!stream)
            return PDFBytes::bytes(value);
        Dict dict = value.dict().value_or(Dict{});
        dict.set(QStringLiteral("Length"), Value::number(QString::number(stream->size())));
        return PDFBytes::bytes(Value::dictionary(dict)) + "\nstream\n" + *stream + "\nendstream";
    }

    void add(qint64 number, qint64 generation, const QByteArray &body) { written.append({number, generation, body}); }

    const PDFBytes::Document &m_overlay;
    std::map<qint64, qint64> m_copied;
    qint64 next;
    QList<PDFBytes::Written> written;
};

// The base page's content streams as a list of references (or whatever its array holds).
QList<Value> earlierContents(const PDFBytes::Document &base, const Dict &page)
{
    const auto contents = page.get(QStringLiteral("Contents"));
    if (!contents)
        return {};
    if (const auto list = contents->array())
        return *list;
    if (const auto ref = contents->ref()) {
        const PDFBytes::Object object = base.object(ref->number);
        if (object.stream)
            return {*contents};
        if (const auto list = object.value.array())
            return *list;
    }
    throw shape(QStringLiteral("page contents"));
}

} // namespace

QByteArray append(const QByteArray &overlayBytes, const QByteArray &baseBytes, const PageMap &map)
{
    const PDFBytes::Document base(baseBytes);
    const PDFBytes::Document overlay(overlayBytes);
    const QList<PDFBytes::Page> basePages = base.pages();
    const QList<PDFBytes::Page> overlayPages = overlay.pages();

    Writer writer(overlay, base.size());

    std::vector<std::pair<int, int>> entries; // (base, overlay), by base page
    for (const auto &[o, b] : map)
        entries.emplace_back(b, o);
    std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.first < b.first; });

    for (const auto &[b, o] : entries) {
        if (o < 0 || o >= overlayPages.size() || b < 0 || b >= basePages.size())
            throw shape(QStringLiteral("page"));
        const PDFBytes::Page &source = overlayPages[o];
        const PDFBytes::Page &target = basePages[b];

        // The overlay page's one content stream.
        std::optional<Value> contents = source.dict.get(QStringLiteral("Contents"));
        if (!contents)
            throw shape(QStringLiteral("no content stream"));
        if (const auto list = overlay.resolve(contents)->array()) {
            if (list->size() != 1)
                throw shape(QString::number(list->size()) + QStringLiteral(" content streams"));
            contents = list->first();
        }
        const auto contentRef = contents->ref();
        if (!contentRef)
            throw shape(QStringLiteral("no content stream"));
        const PDFBytes::Object content = overlay.object(contentRef->number);
        const auto contentDict = content.value.dict();
        if (!content.stream || !contentDict)
            throw shape(QStringLiteral("contents"));

        Dict form;
        form.set(QStringLiteral("Type"), Value::name(QStringLiteral("XObject")));
        form.set(QStringLiteral("Subtype"), Value::name(QStringLiteral("Form")));
        const auto mediaBox = overlay.resolve(source.inherited.get(QStringLiteral("MediaBox")));
        form.set(QStringLiteral("BBox"), mediaBox ? *mediaBox
                                                  : Value::list({Value::number("0"), Value::number("0"),
                                                                 Value::number("612"), Value::number("792")}));
        const auto resources = dictOf(overlay.resolve(source.inherited.get(QStringLiteral("Resources"))));
        form.set(QStringLiteral("Resources"), writer.copy(Value::dictionary(resources.value_or(Dict{}))));
        for (const char *key : {"Filter", "DecodeParms"})
            if (const auto value = contentDict->get(QLatin1StringView(key)))
                form.set(QLatin1StringView(key), writer.copy(*value));
        form.set(QStringLiteral("TavixOCR"), Value::boolean(true));
        const qint64 formNumber = writer.next++;
        writer.add(formNumber, 0, Writer::body(Value::dictionary(form), content.stream));

        // The base page's resources, its own copy, with the form among its XObjects.
        Dict pageResources = dictOf(base.resolve(target.inherited.get(QStringLiteral("Resources")))).value_or(Dict{});
        Dict xobjects = dictOf(base.resolve(pageResources.get(QStringLiteral("XObject")))).value_or(Dict{});
        QString name = QStringLiteral("TavixOCR");
        for (int i = 1; xobjects.contains(name); ++i)
            name = QStringLiteral("TavixOCR") + QString::number(i);
        xobjects.set(name, Value::reference(formNumber, 0));
        pageResources.set(QStringLiteral("XObject"), Value::dictionary(xobjects));

        // The old content in a saved state, then the form on the page's untouched space.
        const QList<Value> earlier = earlierContents(base, target.dict);
        const qint64 open = writer.next;
        const qint64 draw = writer.next + 1;
        writer.next += 2;
        writer.add(open, 0, Writer::body(Value::dictionary({}), QByteArray("q\n")));
        writer.add(draw, 0, Writer::body(Value::dictionary({}), "\nQ\nq /" + name.toUtf8() + " Do Q\n"));
        QList<Value> newContents{Value::reference(open, 0)};
        newContents += earlier;
        newContents.append(Value::reference(draw, 0));

        Dict page = target.dict;
        page.set(QStringLiteral("Contents"), Value::list(newContents));
        page.set(QStringLiteral("Resources"), Value::dictionary(pageResources));
        writer.add(target.number, target.generation, PDFBytes::bytes(Value::dictionary(page)));
    }
    return PDFBytes::update(base, writer.written, writer.next);
}

} // namespace TextLayer
