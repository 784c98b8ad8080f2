#include <Foundation/Text.h>

#include <QTextBoundaryFinder>

#include <unicode/normalizer2.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace Text {
namespace {

icu::UnicodeString toIcu(QStringView text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

QString normalized(QStringView text, const icu::Normalizer2 *(*instance)(UErrorCode &))
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *normalizer = instance(status);
    if (U_FAILURE(status))
        return text.toString();
    icu::UnicodeString out = normalizer->normalize(toIcu(text), status);
    return U_FAILURE(status) ? text.toString() : fromIcu(out);
}

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }
bool isSpaceOrTab(QChar c) { return c == u'\t' || u_charType(c.unicode()) == U_SPACE_SEPARATOR; }

QString trimmed(QStringView text, bool (*trims)(QChar))
{
    qsizetype start = 0, end = text.size();
    while (start < end && trims(text[start]))
        ++start;
    while (end > start && trims(text[end - 1]))
        --end;
    return text.sliced(start, end - start).toString();
}

// Below U+0300 every code unit is a grapheme cluster of its own, except CR LF: no combining
// marks, joiners, prepend or spacing characters live there. Most text takes this path.
bool simpleUnit(QChar c) { return c.unicode() < 0x300; }

bool isSimple(QStringView text)
{
    for (QChar c : text)
        if (!simpleUnit(c))
            return false;
    return true;
}

} // namespace

QList<Range> graphemes(QStringView text)
{
    QList<Range> ranges;
    if (text.isEmpty())
        return ranges;
    if (isSimple(text)) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const bool crlf = text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n';
            ranges.append({i, crlf ? 2 : 1});
            i += crlf ? 1 : 0;
        }
        return ranges;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype start = 0;
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
        ranges.append({start, next - start});
        start = next;
    }
    return ranges;
}

qsizetype graphemeCount(QStringView text)
{
    if (text.isEmpty())
        return 0;
    qsizetype pairs = 0;
    bool simple = true;
    for (qsizetype i = 0; i < text.size() && simple; ++i) {
        simple = simpleUnit(text[i]);
        pairs += text[i] == u'\n' && i > 0 && text[i - 1] == u'\r' ? 1 : 0;
    }
    if (simple)
        return text.size() - pairs;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString graphemePrefix(const QString &text, qsizetype count)
{
    if (count <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype i = 0; i < count; ++i) {
        qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return text.left(end);
}

QStringView firstGrapheme(QStringView text)
{
    if (text.isEmpty())
        return text;
    if (text.size() == 1 || (simpleUnit(text[0]) && simpleUnit(text[1])))
        return text.first(text.startsWith(u"\r\n") ? 2 : 1);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    const qsizetype end = finder.toNextBoundary();
    return text.first(end > 0 ? end : text.size());
}

QStringView lastGrapheme(QStringView text)
{
    const qsizetype n = text.size();
    if (n == 0)
        return text;
    if (n == 1 || (simpleUnit(text[n - 1]) && simpleUnit(text[n - 2])))
        return text.last(text.endsWith(u"\r\n") ? 2 : 1);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), n);
    finder.toEnd();
    const qsizetype start = finder.toPreviousBoundary();
    return text.sliced(start >= 0 ? start : 0);
}

bool isUpper(char32_t c) { return u_hasBinaryProperty(UChar32(c), UCHAR_UPPERCASE); }
bool isLower(char32_t c) { return u_hasBinaryProperty(UChar32(c), UCHAR_LOWERCASE); }
bool isLetter(char32_t c) { return (U_GET_GC_MASK(UChar32(c)) & U_GC_L_MASK) != 0; }
bool isAlphabetic(char32_t c) { return u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC); }
bool isMark(char32_t c) { return (U_GET_GC_MASK(UChar32(c)) & U_GC_M_MASK) != 0; }
bool isNumber(char32_t c) { return (U_GET_GC_MASK(UChar32(c)) & U_GC_N_MASK) != 0; }
bool isNumeric(char32_t c) { return u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE; }
bool isWhiteSpace(char32_t c) { return u_hasBinaryProperty(UChar32(c), UCHAR_WHITE_SPACE); }
bool isPunctuation(char32_t c) { return (U_GET_GC_MASK(UChar32(c)) & U_GC_P_MASK) != 0; }

QList<char32_t> codePoints(QStringView text)
{
    QList<char32_t> points;
    points.reserve(text.size());
    for (char32_t c : text.toUcs4())
        points.append(c);
    return points;
}

QString trimBlanks(QStringView text) { return trimmed(text, isBlank); }
QString trimSpaces(QStringView text) { return trimmed(text, isSpaceOrTab); }

namespace {

// Calls piece(start, length) for each run between runs of Unicode White_Space.
template <typename Piece> void eachWhiteSpacePiece(QStringView text, Piece piece)
{
    qsizetype i = 0, start = -1;
    while (i < text.size()) {
        char32_t c = text[i].unicode();
        qsizetype width = 1;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            width = 2;
        }
        // Below 0x80 the White_Space characters are the tab to the carriage return and the space.
        const bool white = c < 0x80 ? (c == ' ' || (c >= '\t' && c <= '\r')) : isWhiteSpace(c);
        if (white) {
            if (start >= 0)
                piece(start, i - start);
            start = -1;
        } else if (start < 0) {
            start = i;
        }
        i += width;
    }
    if (start >= 0)
        piece(start, text.size() - start);
}

} // namespace

QStringList splitWhiteSpace(QStringView text)
{
    QStringList pieces;
    eachWhiteSpacePiece(text, [&](qsizetype start, qsizetype length) { pieces.append(text.sliced(start, length).toString()); });
    return pieces;
}

qsizetype countWhiteSpacePieces(QStringView text)
{
    qsizetype count = 0;
    eachWhiteSpacePiece(text, [&](qsizetype, qsizetype) { ++count; });
    return count;
}

QString lower(QStringView text)
{
    icu::UnicodeString s = toIcu(text);
    s.toLower(icu::Locale::getRoot());
    return fromIcu(s);
}

QString upper(QStringView text)
{
    icu::UnicodeString s = toIcu(text);
    s.toUpper(icu::Locale::getRoot());
    return fromIcu(s);
}

QString nfc(QStringView text) { return normalized(text, &icu::Normalizer2::getNFCInstance); }
QString nfd(QStringView text) { return normalized(text, &icu::Normalizer2::getNFDInstance); }
QString nfkc(QStringView text) { return normalized(text, &icu::Normalizer2::getNFKCInstance); }

bool canonicallyEqual(QStringView a, QStringView b)
{
    return a == b || nfd(a) == nfd(b);
}

} // namespace Text
