#pragma once
// PDF values as they stand in the file: numbers, names and strings keep their raw text,
// dictionaries keep their pairs in file order (duplicates included). Nothing is decoded.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace PDFBytes {

struct Dict;

struct Ref {
    qint64 number = 0;
    qint64 generation = 0;
    friend bool operator==(const Ref &, const Ref &) = default;
};

class Value {
public:
    enum class Kind { Bool, Number, Name, String, Hex, Array, Dict, Ref, Null };

    Value() = default; // null

    static Value boolean(bool b);
    static Value number(const QString &token);
    static Value name(const QString &text);           // without the slash
    static Value string(const QByteArray &rawToken);  // parentheses included, escapes as written
    static Value hex(const QString &text);            // between "<" and ">", raw
    static Value list(QList<Value> elements);
    static Value dictionary(Dict dict);
    static Value reference(qint64 number, qint64 generation);
    static Value null() { return {}; }

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::Null; }

    // Payloads; each answers none for another kind.
    std::optional<bool> boolValue() const;
    std::optional<QString> numberText() const;
    std::optional<QString> nameValue() const;
    std::optional<QByteArray> stringBytes() const;
    std::optional<QString> hexText() const;
    std::optional<QList<Value>> array() const;
    std::optional<Dict> dict() const;
    std::optional<Ref> ref() const;

    // A number token read as a whole decimal integer (optional sign, fits 64 bits).
    std::optional<qint64> intValue() const;
    // A number token read as a whole by the C-locale floating-point conversion.
    std::optional<double> doubleValue() const;

    friend bool operator==(const Value &a, const Value &b);

private:
    using Payload = std::variant<std::monostate, bool, QString, QByteArray,
                                 std::shared_ptr<const QList<Value>>, std::shared_ptr<const Dict>, Ref>;
    Value(Kind kind, Payload payload) : m_kind(kind), m_payload(std::move(payload)) {}
    const QString *text(Kind kind) const;

    Kind m_kind = Kind::Null;
    Payload m_payload;
};

using Pair = std::pair<QString, Value>;

struct Dict {
    QList<Pair> pairs;

    Dict() = default;
    explicit Dict(QList<Pair> p) : pairs(std::move(p)) {}

    // The value of the first pair with this key.
    std::optional<Value> get(const QString &key) const;
    bool contains(const QString &key) const { return get(key).has_value(); }
    // A value replaces the first pair's value in place or appends a pair; none removes the first pair.
    void set(const QString &key, const std::optional<Value> &value);
    QStringList keys() const;

    friend bool operator==(const Dict &a, const Dict &b);
};

// Keys compare case-sensitively, canonically equivalent texts counting as equal.
bool sameKey(const QString &a, const QString &b);

struct Object {
    Value value;
    std::optional<QByteArray> stream; // raw, still encoded
};

// Appends the bytes of a value in the fixed layout of the serialiser.
void write(const Value &value, QByteArray &into);
QByteArray bytes(const Value &value);

} // namespace PDFBytes
