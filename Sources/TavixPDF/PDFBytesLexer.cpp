/*
 * Moves one cursor through PDF bytes and turns what it passes into values or content-stream
 * tokens. Bytes fall into whitespace, delimiters and regular characters, and a run of regular ones
 * makes a token. value() reads one object, calling itself for what arrays and dictionaries hold,
 * and throws a Failure on bad syntax. contentToken() builds on it, but reports trouble through the
 * failed flag. They all share position, so a lookahead that finds nothing has to put it back.
 */
#include "PDFBytesLexer.h"

#include "NumberTokens.h"

namespace PDFBytes {

namespace {

bool isDelimiter(char c)
{
    switch (c) {
    case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/': case '%':
        return true;
    default:
        return false;
    }
}

bool canStartNumber(char c)
{
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Also accepts what the real-number conversion refuses, as long as it is made of digits, signs and
// points, such as "1-2". The value then keeps that text, and its numeric readers decide later
// whether it converts.
bool isNumberToken(QByteArrayView token)
{
    if (NumberTokens::real(token))
        return true;
    for (char c : token)
        if (!canStartNumber(c))
            return false;
    return !token.isEmpty();
}

} // namespace

bool Lexer::isWhitespace(char c)
{
    return c == 0x00 || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}

bool Lexer::isRegular(char c)
{
    return !isWhitespace(c) && !isDelimiter(c);
}

// A comment runs up to its line end, which the next round takes as whitespace. Stops at the first
// byte of a token or at the end.
void Lexer::skip()
{
    while (!atEnd()) {
        const char c = peek();
        if (isWhitespace(c)) {
            ++position;
        } else if (c == '%') {
            while (!atEnd() && peek() != '\r' && peek() != '\n')
                ++position;
        } else {
            return;
        }
    }
}

// The view points into bytes, so it holds while bytes is unchanged. At a delimiter it is empty and
// the cursor stays put.
QByteArrayView Lexer::regularBytes()
{
    if (atEnd())
        return {};
    const qsizetype start = position;
    while (!atEnd() && isRegular(peek()))
        ++position;
    return QByteArrayView(bytes.constData() + start, position - start);
}

QString Lexer::regular()
{
    return QString::fromUtf8(regularBytes());
}

// On failure the cursor rests at the start of the refused token, with the whitespace and comments
// before it already passed.
std::optional<qint64> Lexer::integer()
{
    skip();
    if (atEnd() || !isRegular(peek()))
        return std::nullopt;
    const qsizetype start = position;
    if (const auto n = NumberTokens::wholeInteger(regularBytes()))
        return n;
    position = start;
    return std::nullopt;
}

Value Lexer::value()
{
    return value(0);
}

// The first byte picks the form. depth counts the containers around this value: the outermost has
// 0, so 256 may nest and the 257th is refused, which bounds the recursion.
Value Lexer::value(int depth)
{
    skip();
    if (atEnd())
        throw Failure::badSyntax(position);
    const qsizetype start = position;
    const char c = peek();
    switch (c) {
    case '(': {
        int nesting = 0;
        // Parentheses in a string may nest: for "(a(b)c)" the count goes 1, 2, 1, 0, and the last
        // one closes it. Running out of bytes first is an error reported at the opening
        // parenthesis.
        for (qsizetype i = start; i < bytes.size(); ++i) {
            const char b = bytes.at(i);
            if (b == '\\') {
                // The escaped byte is stepped over, so "\)" does not close the string.
                ++i;
            } else if (b == '(') {
                ++nesting;
            } else if (b == ')' && --nesting == 0) {
                position = i + 1;
                return Value::string(bytes.mid(start, position - start));
            }
        }
        throw Failure::badSyntax(start);
    }
    case '/':
        ++position;
        return Value::name(regular());
    case '<': {
        // Two angle brackets open a dictionary, one a hex string, so the second byte has to be
        // looked at first.
        if (start + 1 < bytes.size() && bytes.at(start + 1) == '<') {
            if (depth >= maxDepth)
                throw Failure::badSyntax(start);
            position += 2;
            QList<Pair> pairs;
            for (;;) {
                skip();
                if (atEnd())
                    throw Failure::badSyntax(position);
                if (peek() == '>') {
                    if (position + 1 < bytes.size() && bytes.at(position + 1) == '>') {
                        position += 2;
                        return Value::dictionary(Dict(std::move(pairs)));
                    }
                    throw Failure::badSyntax(position);
                }
                // The key is read like any value and must turn out to be a name. A key without a
                // value, as in "<< /A >>", fails when the value read meets ">". Repeated keys are
                // all kept, in order.
                const Value key = value(depth + 1);
                const auto name = key.nameValue();
                if (!name)
                    throw Failure::badSyntax(position);
                pairs.append({*name, value(depth + 1)});
            }
        }
        const qsizetype close = bytes.indexOf('>', start + 1);
        if (close < 0)
            throw Failure::badSyntax(start + 1);
        position = close + 1;
        return Value::hex(QString::fromUtf8(bytes.constData() + start + 1, close - start - 1));
    }
    case '[': {
        if (depth >= maxDepth)
            throw Failure::badSyntax(start);
        ++position;
        QList<Value> elements;
        for (;;) {
            skip();
            if (atEnd())
                throw Failure::badSyntax(position);
            if (peek() == ']') {
                ++position;
                return Value::list(std::move(elements));
            }
            elements.append(value(depth + 1));
        }
    }
    case ')': case '>': case ']': case '{': case '}':
        throw Failure::badSyntax(start);
    default:
        break;
    }

    const QByteArrayView token = regularBytes();
    if (token == "true")
        return Value::boolean(true);
    if (token == "false")
        return Value::boolean(false);
    if (token == "null")
        return Value::null();
    if (!isNumberToken(token))
        throw Failure::badSyntax(position);
    const QString text = QString::fromUtf8(token);
    // An integer may begin a reference, so two more tokens are tried. "12 0 R" becomes one
    // reference; in "[12 0 5]" the third token is not "R", so the cursor returns to just after 12
    // and the 0 is read again as the next element.
    if (const auto first = NumberTokens::wholeInteger(token)) {
        const qsizetype afterFirst = position;
        if (const auto second = integer()) {
            skip();
            if (!atEnd() && isRegular(peek()) && regularBytes() == "R")
                return Value::reference(*first, *second);
        }
        position = afterFirst;
    }
    return Value::number(text);
}

// None means either the end or a failure, and failed tells which. Words that cannot start a number
// are operators, apart from true, false and null; the rest goes through value().
std::optional<Lexer::ContentToken> Lexer::contentToken()
{
    skip();
    if (atEnd())
        return std::nullopt;
    const char c = peek();
    if (isRegular(c) && !canStartNumber(c)) {
        const QByteArrayView token = regularBytes();
        if (token == "true" || token == "false")
            return ContentToken::makeOperand(Value::boolean(token == "true"));
        if (token == "null")
            return ContentToken::makeOperand(Value::null());
        if (token == "ID") {
            // Inline image data runs to whitespace, "EI", then whitespace, a delimiter or the end.
            const char *data = bytes.constData();
            const qsizetype size = bytes.size();
            // The search starts right after "ID", so the whitespace there can also be the one
            // before "EI" when the data is empty. The image bytes are passed over and "EI" yields
            // no token of its own: after "ID xx EI Q" the next token is "Q".
            for (qsizetype i = position; i + 2 < size; ++i) {
                if (isWhitespace(data[i]) && data[i + 1] == 'E' && data[i + 2] == 'I'
                    && (i + 3 >= size || isWhitespace(data[i + 3]) || isDelimiter(data[i + 3]))) {
                    position = i + 3;
                    return ContentToken::makeOp(QStringLiteral("ID"));
                }
            }
            failed = true;
            return std::nullopt;
        }
        return ContentToken::makeOp(QString::fromUtf8(token));
    }
    try {
        return ContentToken::makeOperand(value());
    } catch (const Failure &) {
        failed = true;
        return std::nullopt;
    }
}

} // namespace PDFBytes
