/*
 * Turns PDF value tokens into plain text so that values stored in different notations can be
 * compared. The entry point sorts by kind: names have their escapes undone, literal strings are
 * unescaped to bytes and then decoded, hexadecimal strings are turned into bytes and decoded the
 * same way, and arrays recurse into their elements. Malformed content gives empty or partly
 * literal text; no result at all means that the value is absent or of another kind.
 */
#include "FormRepairText.h"

#include <QStringList>

namespace FormRepair {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isOctal(char c)
{
    return c >= '0' && c <= '7';
}

// Gives none for an odd number of bytes or an unpaired surrogate, so half-read text never gets
// out.
std::optional<QString> utf16BigEndian(const QByteArray &bytes, qsizetype from)
{
    if ((bytes.size() - from) % 2 != 0)
        return std::nullopt;
    QString out;
    out.reserve((bytes.size() - from) / 2);
    for (qsizetype i = from; i < bytes.size(); i += 2) {
        // The casts to uchar matter where char is signed: a low byte such as 0xE9 would otherwise
        // extend its sign over the high byte.
        const char16_t unit = char16_t((uchar(bytes.at(i)) << 8) | uchar(bytes.at(i + 1)));
        out.append(QChar(unit));
    }
    // Every high surrogate must be followed by a low one, and no low one may stand alone.
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out.at(i).isHighSurrogate()) {
            if (i + 1 >= out.size() || !out.at(i + 1).isLowSurrogate())
                return std::nullopt;
            ++i;
        } else if (out.at(i).isLowSurrogate()) {
            return std::nullopt;
        }
    }
    return out;
}

} // namespace

QString decode(const QByteArray &bytes)
{
    // Malformed UTF-16 comes back as empty text, which a caller cannot tell from an empty string.
    if (bytes.startsWith("\xFE\xFF"))
        return utf16BigEndian(bytes, 2).value_or(QString());
    if (bytes.size() >= 3 && bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    return QString::fromLatin1(bytes);
}

QString unescape(const QString &name)
{
    // Escapes are undone on bytes and decoded only at the end, because one character may span
    // several of them: "#C3#A9" becomes a single é. A "#" without two hexadecimal digits after it
    // stays as it is.
    const QByteArray in = name.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in.at(i) == '#' && i + 2 < in.size()) {
            const int high = hexDigit(in.at(i + 1));
            const int low = hexDigit(in.at(i + 2));
            if (high >= 0 && low >= 0) {
                out += char(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += in.at(i);
    }
    return QString::fromUtf8(out);
}

QByteArray literal(const QByteArray &token)
{
    if (token.size() <= 2)
        return {};
    const QByteArray inner = token.mid(1, token.size() - 2);
    QByteArray out;
    out.reserve(inner.size());
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const char c = inner.at(i);
        if (c != '\\' || i + 1 >= inner.size()) {
            out += c;
            continue;
        }
        const char e = inner.at(++i);
        switch (e) {
        // A backslash before a line end continues the line and adds nothing; CR LF counts as one
        // line end.
        case '\n':
            break;
        case '\r':
            if (i + 1 < inner.size() && inner.at(i + 1) == '\n')
                ++i;
            break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        default:
            if (isOctal(e)) {
                int value = e - '0';
                // Takes at most three octal digits: \101 gives 1*64 + 0*8 + 1 = 65, "A", while
                // \0053 gives byte 5 followed by the character "3".
                for (int digits = 1; digits < 3 && i + 1 < inner.size() && isOctal(inner.at(i + 1)); ++digits)
                    value = value * 8 + (inner.at(++i) - '0');
                out += char(value & 0xFF);
            } else {
                // Any other escaped character stands for itself, which covers \(, \) and the
                // doubled backslash.
                out += e;
            }
        }
    }
    return out;
}

std::optional<QString> text(const std::optional<PDFBytes::Value> &value)
{
    if (!value)
        return std::nullopt;
    if (const auto name = value->nameValue())
        return unescape(*name);
    if (const auto raw = value->stringBytes())
        return decode(literal(*raw));
    if (const auto hex = value->hexText()) {
        QByteArray digits;
        // Anything but a hexadecimal digit is dropped. The range test comes before the cast, which
        // could otherwise turn a wide character into a digit.
        for (const QChar c : *hex)
            if (c.unicode() < 128 && hexDigit(char(c.unicode())) >= 0)
                digits += char(c.unicode());
        // A missing last digit counts as 0, so <414> is read as 41 40, "A@".
        if (digits.size() % 2 != 0)
            digits += '0';
        return decode(QByteArray::fromHex(digits));
    }
    if (const auto elements = value->array()) {
        // Elements without text are skipped, and an empty array gives empty text, not none.
        QStringList parts;
        for (const PDFBytes::Value &element : *elements)
            if (const auto part = text(element))
                parts.append(*part);
        return parts.join(QChar(0x001F));
    }
    return std::nullopt;
}

} // namespace FormRepair
