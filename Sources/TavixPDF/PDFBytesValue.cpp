/*
 * Holds PDF values as a kind plus a payload, compares them and writes them back as bytes. The
 * factories pair each kind with its payload type, and the accessors check the kind before they
 * touch the payload. Dictionaries are plain lists of pairs searched from the front, with sameKey()
 * deciding what matches. write() goes down through arrays and dictionaries using the same
 * accessors, putting out the raw text each value kept.
 */
#include "PDFBytesValue.h"

#include "NumberTokens.h"

#include <QStringList>

namespace PDFBytes {

Value Value::boolean(bool b) { return Value(Kind::Bool, b); }
Value Value::number(const QString &token) { return Value(Kind::Number, token); }
Value Value::name(const QString &text) { return Value(Kind::Name, text); }
Value Value::string(const QByteArray &rawToken) { return Value(Kind::String, rawToken); }
Value Value::hex(const QString &text) { return Value(Kind::Hex, text); }

// The elements sit behind a shared pointer to const, so copies of this value share one list that
// cannot change under them. dictionary() does the same.
Value Value::list(QList<Value> elements)
{
    return Value(Kind::Array, std::make_shared<const QList<Value>>(std::move(elements)));
}

Value Value::dictionary(Dict dict)
{
    return Value(Kind::Dict, std::make_shared<const Dict>(std::move(dict)));
}

Value Value::reference(qint64 number, qint64 generation)
{
    return Value(Kind::Ref, Ref{number, generation});
}

// Numbers, names and hex strings all hold a QString, so the kind has to tell them apart, not the
// payload type. The pointer leads into this value and lasts no longer than it does.
const QString *Value::text(Kind kind) const
{
    return m_kind == kind ? &std::get<QString>(m_payload) : nullptr;
}

std::optional<bool> Value::boolValue() const
{
    if (m_kind != Kind::Bool)
        return std::nullopt;
    return std::get<bool>(m_payload);
}

std::optional<QString> Value::numberText() const
{
    if (const QString *t = text(Kind::Number))
        return *t;
    return std::nullopt;
}

std::optional<QString> Value::nameValue() const
{
    if (const QString *t = text(Kind::Name))
        return *t;
    return std::nullopt;
}

std::optional<QString> Value::hexText() const
{
    if (const QString *t = text(Kind::Hex))
        return *t;
    return std::nullopt;
}

std::optional<QByteArray> Value::stringBytes() const
{
    if (m_kind != Kind::String)
        return std::nullopt;
    return std::get<QByteArray>(m_payload);
}

// Hands out a list of its own, so changing it leaves this value as it was; a changed array needs a
// new value from list().
std::optional<QList<Value>> Value::array() const
{
    if (m_kind != Kind::Array)
        return std::nullopt;
    return *std::get<std::shared_ptr<const QList<Value>>>(m_payload);
}

std::optional<Dict> Value::dict() const
{
    if (m_kind != Kind::Dict)
        return std::nullopt;
    return *std::get<std::shared_ptr<const Dict>>(m_payload);
}

std::optional<Ref> Value::ref() const
{
    if (m_kind != Kind::Ref)
        return std::nullopt;
    return std::get<Ref>(m_payload);
}

std::optional<qint64> Value::intValue() const
{
    const QString *t = text(Kind::Number);
    return t ? NumberTokens::wholeInteger(t->toUtf8()) : std::nullopt;
}

std::optional<double> Value::doubleValue() const
{
    const QString *t = text(Kind::Number);
    return t ? NumberTokens::real(t->toUtf8()) : std::nullopt;
}

// Scalars compare by their kept text, so the numbers "1" and "1.0" differ. Two nulls are equal,
// both payloads being empty.
bool operator==(const Value &a, const Value &b)
{
    if (a.m_kind != b.m_kind)
        return false;
    switch (a.m_kind) {
    case Value::Kind::Array: {
        const auto &x = std::get<std::shared_ptr<const QList<Value>>>(a.m_payload);
        const auto &y = std::get<std::shared_ptr<const QList<Value>>>(b.m_payload);
        // The payloads are pointers, and comparing them alone would call equal arrays built
        // separately different. The same pointer settles it early; otherwise the contents are
        // compared, element by element.
        return x == y || *x == *y;
    }
    case Value::Kind::Dict: {
        const auto &x = std::get<std::shared_ptr<const Dict>>(a.m_payload);
        const auto &y = std::get<std::shared_ptr<const Dict>>(b.m_payload);
        return x == y || *x == *y;
    }
    default:
        return a.m_payload == b.m_payload;
    }
}

namespace {

bool isAscii(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

} // namespace

// Decomposing both texts makes an accented letter written as one character equal to the same
// letter followed by a combining accent.
bool sameKey(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    // Two different ASCII texts are never canonically equivalent; skip normalising the usual keys.
    if (isAscii(a) && isAscii(b))
        return false;
    return a.normalized(QString::NormalizationForm_D) == b.normalized(QString::NormalizationForm_D);
}

std::optional<Value> Dict::get(const QString &key) const
{
    for (const Pair &pair : pairs)
        if (sameKey(pair.first, key))
            return pair.second;
    return std::nullopt;
}

// Later pairs with the same key are left alone. In a dictionary holding /A 1 and /A 2, removing /A
// drops the first, and get() then answers 2. Removing an absent key does nothing.
void Dict::set(const QString &key, const std::optional<Value> &value)
{
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        if (!sameKey(pairs[i].first, key))
            continue;
        if (value)
            pairs[i].second = *value;
        else
            pairs.removeAt(i);
        // Leaving here also keeps the loop from going on with an index that the removal has
        // shifted.
        return;
    }
    if (value)
        pairs.append({key, *value});
}

QStringList Dict::keys() const
{
    QStringList result;
    result.reserve(pairs.size());
    for (const Pair &pair : pairs)
        result.append(pair.first);
    return result;
}

// Pairs are matched by position, so the same keys and values in another order make a different
// dictionary.
bool operator==(const Dict &a, const Dict &b)
{
    if (a.pairs.size() != b.pairs.size())
        return false;
    for (qsizetype i = 0; i < a.pairs.size(); ++i)
        if (!sameKey(a.pairs[i].first, b.pairs[i].first) || !(a.pairs[i].second == b.pairs[i].second))
            return false;
    return true;
}

// Each case asks for the payload of the kind it has just matched, so the optionals it dereferences
// are never empty. Text goes out as kept, with no escaping added, and only the marks the value
// left out are put back: the slash of a name, the angle brackets of a hex string.
void write(const Value &value, QByteArray &into)
{
    switch (value.kind()) {
    case Value::Kind::Bool:
        into += *value.boolValue() ? "true" : "false";
        break;
    case Value::Kind::Number:
        into += value.numberText()->toUtf8();
        break;
    case Value::Kind::Name:
        into += '/';
        into += value.nameValue()->toUtf8();
        break;
    case Value::Kind::String:
        into += *value.stringBytes();
        break;
    case Value::Kind::Hex:
        into += '<';
        into += value.hexText()->toUtf8();
        into += '>';
        break;
    case Value::Kind::Array: {
        into += '[';
        const QList<Value> elements = *value.array();
        bool first = true;
        for (const Value &element : elements) {
            // The space keeps neighbours apart; without it the numbers 1 and 2 would read back as
            // 12.
            if (!first)
                into += ' ';
            first = false;
            write(element, into);
        }
        into += ']';
        break;
    }
    case Value::Kind::Dict: {
        into += "<<";
        const Dict dict = *value.dict();
        // Every value is followed by a space, the last one too, so a dictionary comes out as
        // "<</Type /Page /Count 3 >>". Pairs keep their order, repeated keys included.
        for (const Pair &pair : dict.pairs) {
            into += '/';
            into += pair.first.toUtf8();
            into += ' ';
            write(pair.second, into);
            into += ' ';
        }
        into += ">>";
        break;
    }
    case Value::Kind::Ref: {
        const Ref r = *value.ref();
        into += QByteArray::number(r.number);
        into += ' ';
        into += QByteArray::number(r.generation);
        into += " R";
        break;
    }
    case Value::Kind::Null:
        into += "null";
        break;
    }
}

QByteArray bytes(const Value &value)
{
    QByteArray out;
    write(value, out);
    return out;
}

} // namespace PDFBytes
