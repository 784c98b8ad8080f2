#include <TavixSearch/SearchText.h>

#include <Foundation/Text.h>

#include <unicode/uchar.h>

namespace SearchText {
namespace {

bool isSpace(char32_t c)
{
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85)
        return true;
    return (U_GET_GC_MASK(UChar32(c)) & (U_GC_ZS_MASK | U_GC_ZL_MASK | U_GC_ZP_MASK)) != 0;
}

bool isLineEnd(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isLowerLetter(char32_t c) { return u_charType(UChar32(c)) == U_LOWERCASE_LETTER; }

bool isHyphen(char32_t c) { return c == u'-' || c == 0x2010 || c == 0x00AD; }

void append(QString &out, char32_t c)
{
    if (QChar::requiresSurrogates(c)) {
        out.append(QChar::highSurrogate(c));
        out.append(QChar::lowSurrogate(c));
    } else {
        out.append(QChar(char16_t(c)));
    }
}

} // namespace

QString normalise(QStringView text)
{
    const QList<char32_t> scalars = Text::codePoints(Text::nfkc(text));
    const qsizetype count = scalars.size();
    QString out;
    out.reserve(count);
    bool afterSpace = true; // drops leading white space
    qsizetype i = 0;
    while (i < count) {
        const char32_t c = scalars[i];
        if (isHyphen(c) && i > 0 && isLowerLetter(scalars[i - 1])) {
            qsizetype j = i + 1;
            bool lineEnd = false;
            while (j < count && isSpace(scalars[j])) {
                lineEnd = lineEnd || isLineEnd(scalars[j]);
                ++j;
            }
            if (j > i + 1 && lineEnd && j < count && isLowerLetter(scalars[j])) {
                i = j; // exam-⏎ple: the hyphen and the line break go
                continue;
            }
            if (c == 0x00AD) {
                ++i;
                continue;
            }
        }
        const bool space = isSpace(c);
        if (!(space && afterSpace))
            append(out, space ? char32_t(u' ') : c);
        afterSpace = space;
        ++i;
    }
    if (out.endsWith(u' '))
        out.chop(1);
    return out;
}

} // namespace SearchText
