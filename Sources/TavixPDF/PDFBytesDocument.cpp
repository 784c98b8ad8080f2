#include "PDFBytesDocument.h"

#include "PDFBytesLexer.h"

#include <QSet>

#include <cstring>

namespace PDFBytes {

namespace {

// A /Length that names an object whose own /Length names another, and so on, is followed
// this far; such chains do not occur in real files.
constexpr int maxLengthChain = 32;

bool isKeyword(Lexer &lexer, QLatin1StringView keyword)
{
    lexer.skip();
    return !lexer.atEnd() && Lexer::isRegular(lexer.peek()) && lexer.regular() == keyword;
}

} // namespace

std::optional<qint64> Document::lastStartxref(const QByteArray &bytes)
{
    static constexpr char keyword[] = "startxref";
    constexpr qsizetype length = sizeof(keyword) - 1;
    const qsizetype size = bytes.size();
    const qsizetype lowest = std::max<qsizetype>(0, size - 2048);
    for (qsizetype start = size - length; start >= lowest; --start) {
        if (std::memcmp(bytes.constData() + start, keyword, length) != 0)
            continue;
        Lexer lexer{bytes, start + length, false};
        return lexer.integer();
    }
    return std::nullopt;
}

Document::Document(const QByteArray &bytes)
    : m_bytes(bytes)
{
    const auto startxref = lastStartxref(bytes);
    if (!startxref)
        throw Failure::noStartXref();
    if (*startxref < 0)
        throw Failure::notClassicXref();
    m_startxref = *startxref;

    Lexer lexer{bytes, m_startxref, false};
    if (!isKeyword(lexer, QLatin1StringView("xref")))
        throw Failure::notClassicXref();

    for (;;) {
        const qsizetype beforeFirst = lexer.position;
        const auto first = lexer.integer();
        if (!first)
            break;
        const auto count = lexer.integer();
        if (!count) {
            lexer.position = beforeFirst;
            break;
        }
        if (*count < 0)
            throw Failure::badSyntax(lexer.position);
        for (qint64 i = 0; i < *count; ++i) {
            const auto offset = lexer.integer();
            if (!offset)
                throw Failure::badSyntax(lexer.position);
            const auto generation = lexer.integer();
            if (!generation)
                throw Failure::badSyntax(lexer.position);
            lexer.skip();
            if (lexer.atEnd() || !Lexer::isRegular(lexer.peek()))
                throw Failure::badSyntax(lexer.position);
            const QString keyword = lexer.regular();
            if (keyword == QLatin1StringView("n")) {
                if (*offset <= 0)
                    continue;
                qint64 number = 0;
                if (__builtin_add_overflow(*first, i, &number))
                    throw Failure::badSyntax(lexer.position);
                m_offsets[number] = Entry{*offset, *generation};
            } else if (keyword != QLatin1StringView("f")) {
                throw Failure::badSyntax(lexer.position);
            }
        }
    }

    lexer.skip();
    if (lexer.atEnd() || !Lexer::isRegular(lexer.peek()))
        throw Failure::badSyntax(lexer.position);
    if (lexer.regular() != QLatin1StringView("trailer"))
        throw Failure::badSyntax(lexer.position);
    const auto trailer = lexer.value().dict();
    if (!trailer)
        throw Failure::badSyntax(lexer.position);
    m_trailer = *trailer;

    if (m_trailer.contains(QStringLiteral("Encrypt")))
        throw Failure::encrypted();
    if (m_trailer.contains(QStringLiteral("Prev")) || m_trailer.contains(QStringLiteral("XRefStm")))
        throw Failure::hasEarlierUpdate();
}

Object Document::object(qint64 number) const
{
    QList<qint64> reading;
    return readObject(number, reading);
}

Object Document::readObject(qint64 number, QList<qint64> &reading) const
{
    const auto entry = m_offsets.find(number);
    if (entry == m_offsets.end() || reading.contains(number) || reading.size() >= maxLengthChain)
        throw Failure::badObject(number);

    Lexer lexer{m_bytes, entry->second.offset, false};
    if (lexer.integer() != number || !lexer.integer() || !isKeyword(lexer, QLatin1StringView("obj")))
        throw Failure::badObject(number);

    Object object{lexer.value(), std::nullopt};

    lexer.skip();
    if (lexer.atEnd() || !Lexer::isRegular(lexer.peek()) || lexer.regular() != QLatin1StringView("stream"))
        return object;

    qsizetype start = lexer.position;
    if (start < m_bytes.size() && m_bytes.at(start) == '\r')
        ++start;
    if (start < m_bytes.size() && m_bytes.at(start) == '\n')
        ++start;

    const auto dict = object.value.dict();
    if (!dict)
        throw Failure::badObject(number);
    auto length = dict->get(QStringLiteral("Length"));
    if (!length)
        throw Failure::badObject(number);
    if (const auto ref = length->ref()) {
        reading.append(number);
        length = readObject(ref->number, reading).value;
        reading.removeLast();
    }
    const auto count = length->intValue();
    if (!count || *count < 0 || *count > m_bytes.size() - start)
        throw Failure::badObject(number);
    object.stream = m_bytes.mid(start, *count);
    return object;
}

std::optional<Value> Document::resolve(const std::optional<Value> &value) const
{
    if (value) {
        if (const auto ref = value->ref())
            return object(ref->number).value;
    }
    return value;
}

qint64 Document::size() const
{
    if (const auto size = m_trailer.get(QStringLiteral("Size")))
        if (const auto n = size->intValue())
            return *n;
    return m_offsets.empty() ? 1 : m_offsets.rbegin()->first + 1;
}

QList<Page> Document::pages() const
{
    std::optional<Value> root = m_trailer.get(QStringLiteral("Root"));
    if (root && root->ref())
        root = object(root->ref()->number).value;
    const auto catalog = root ? root->dict() : std::nullopt;
    if (!catalog)
        throw Failure::missing(QStringLiteral("Pages"));
    const auto top = catalog->get(QStringLiteral("Pages"));
    if (!top || !top->ref())
        throw Failure::missing(QStringLiteral("Pages"));

    static const QStringList inheritable = {QStringLiteral("Resources"), QStringLiteral("MediaBox"),
                                            QStringLiteral("CropBox"), QStringLiteral("Rotate")};

    // Depth first with an explicit stack, so a deep tree cannot exhaust the call stack.
    // A kid that is not a reference stays on the stack as a refusal in its parent's name.
    struct Visit {
        qint64 number;
        Dict inherited;
        bool badKid;
    };
    QList<Visit> stack{{top->ref()->number, {}, false}};
    QSet<qint64> visited;
    QList<Page> pages;
    while (!stack.isEmpty()) {
        const Visit visit = stack.takeLast();
        const qint64 n = visit.number;
        if (visit.badKid || visited.contains(n))
            throw Failure::badObject(n);
        visited.insert(n);

        const auto dict = object(n).value.dict();
        if (!dict)
            throw Failure::badObject(n);
        Dict inherited = visit.inherited;
        for (const QString &key : inheritable)
            if (const auto v = dict->get(key))
                inherited.set(key, v);

        const auto type = dict->get(QStringLiteral("Type"));
        const bool inner = (type && type->nameValue() == QStringLiteral("Pages"))
            || dict->contains(QStringLiteral("Kids"));
        if (!inner) {
            const auto entry = m_offsets.find(n);
            pages.append(Page{n, entry == m_offsets.end() ? 0 : entry->second.generation, *dict, inherited});
            continue;
        }
        const auto kids = resolve(dict->get(QStringLiteral("Kids")));
        const auto list = kids ? kids->array() : std::nullopt;
        if (!list)
            continue;
        for (qsizetype i = list->size() - 1; i >= 0; --i) {
            const auto ref = list->at(i).ref();
            stack.append(ref ? Visit{ref->number, inherited, false} : Visit{n, {}, true});
        }
    }
    return pages;
}

} // namespace PDFBytes
