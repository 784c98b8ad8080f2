#include "RedactionContent.h"

#include "PDFBytesDocument.h"
#include "PDFBytesFailure.h"
#include "PDFBytesLexer.h"

#include <zlib.h>

#include <algorithm>

namespace Redaction {

namespace {

bool isTextShowing(const QString &op)
{
    return op == QLatin1String("Tj") || op == QLatin1String("TJ") || op == QLatin1String("'")
        || op == QLatin1String("\"");
}

const QStringList &paintingOperators()
{
    static const QStringList list = {"f", "F", "f*", "S", "s", "B", "B*", "b", "b*", "sh", "BI"};
    return list;
}

// The names of a Filter entry; none when it is neither absent, a name nor an array.
std::optional<QStringList> filterNames(const PDFBytes::Dict &dict)
{
    const auto filter = dict.get(QStringLiteral("Filter"));
    if (!filter)
        return QStringList();
    if (const auto name = filter->nameValue())
        return QStringList{*name};
    const auto array = filter->array();
    if (!array)
        return std::nullopt;
    QStringList names;
    for (const PDFBytes::Value &element : *array)
        if (const auto name = element.nameValue())
            names.append(*name);
    return names;
}

} // namespace

Operators::Operators(const QByteArray &content)
{
    PDFBytes::Lexer lexer{content, 0, false};
    std::optional<PDFBytes::Value> last;
    bool numberModeSeen = false;
    while (const auto token = lexer.contentToken()) {
        if (token->kind == PDFBytes::Lexer::ContentToken::Kind::Operand) {
            last = token->operand;
            continue;
        }
        const QString &op = token->op;
        ++counts[op];
        if (op == QLatin1String("Do")) {
            if (const auto name = last ? last->nameValue() : std::nullopt)
                drawn.insert(*name);
        } else if (op == QLatin1String("Tr")) {
            const auto number = last ? last->numberText() : std::nullopt;
            modes.append(number ? *number : QStringLiteral("?"));
            numberModeSeen = numberModeSeen || number.has_value();
        } else if (isTextShowing(op) && !numberModeSeen) {
            modeBeforeText = false;
        }
        last.reset();
    }
    unreadable = lexer.failed;
}

bool Operators::showsText() const
{
    return counts.contains(QStringLiteral("Tj")) || counts.contains(QStringLiteral("TJ"))
        || counts.contains(QStringLiteral("'")) || counts.contains(QStringLiteral("\""));
}

bool Operators::textIsInvisible() const
{
    if (modes.isEmpty() || !modeBeforeText)
        return false;
    for (const QString &mode : modes)
        if (mode != QLatin1String("3"))
            return false;
    return true;
}

bool Operators::paints() const
{
    for (const QString &op : paintingOperators())
        if (counts.contains(op))
            return true;
    return false;
}

QByteArray contents(const PDFBytes::Dict &page, const PDFBytes::Document &document)
{
    const auto missing = PDFBytes::Failure::missing(QStringLiteral("Contents"));
    const auto entry = page.get(QStringLiteral("Contents"));
    if (!entry)
        return {};
    QList<PDFBytes::Value> elements;
    if (const auto array = entry->array()) {
        elements = *array;
    } else if (const auto ref = entry->ref()) {
        const auto named = document.object(ref->number).value.array();
        elements = named ? *named : QList<PDFBytes::Value>{*entry};
    } else {
        throw missing;
    }
    QByteArray content;
    for (const PDFBytes::Value &element : elements) {
        const auto ref = element.ref();
        if (!ref)
            throw missing;
        const auto bytes = decoded(document.object(ref->number));
        if (!bytes || bytes->size() >= decodedLimit - content.size())
            throw missing;
        content += *bytes;
        content += '\n';
    }
    return content;
}

std::optional<QByteArray> decoded(const PDFBytes::Object &object)
{
    const auto dict = object.value.dict();
    if (!object.stream || !dict)
        return std::nullopt;
    const auto filters = filterNames(*dict);
    if (!filters)
        return std::nullopt;
    if (filters->isEmpty())
        return object.stream;
    if (filters->size() == 1 && (filters->first() == QLatin1String("FlateDecode") || filters->first() == QLatin1String("Fl")))
        return inflate(*object.stream);
    return std::nullopt;
}

std::optional<QByteArray> inflate(const QByteArray &bytes, qsizetype limit)
{
    if (bytes.size() < 3)
        return std::nullopt;
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK)
        return std::nullopt;
    QByteArray out;
    int status = Z_OK;
    qsizetype fed = 2;
    char chunk[65536];
    while (status == Z_OK) {
        // avail_in is 32 bits wide: feed very long input in parts.
        if (stream.avail_in == 0 && fed < bytes.size()) {
            const qsizetype part = std::min<qsizetype>(bytes.size() - fed, qsizetype(1) << 30);
            stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData() + fed));
            stream.avail_in = uInt(part);
            fed += part;
        }
        stream.next_out = reinterpret_cast<Bytef *>(chunk);
        stream.avail_out = sizeof chunk;
        status = ::inflate(&stream, Z_NO_FLUSH);
        const qsizetype produced = qsizetype(sizeof chunk - stream.avail_out);
        if (produced > limit - out.size()) {
            status = Z_MEM_ERROR;
            break;
        }
        out.append(chunk, produced);
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        return std::nullopt;
    return out;
}

} // namespace Redaction
