#pragma once
// Unicode text helpers over ICU. Counts of "characters" are grapheme clusters; offsets and
// ranges are UTF-16 indices into the QString.

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace Text {

// A UTF-16 range [start, start + length).
struct Range {
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype end() const { return start + length; }
    bool operator==(const Range &) const = default;
};

// Grapheme clusters: "e" + U+0301, a flag and CR LF are one character each.
qsizetype graphemeCount(QStringView text);
QList<Range> graphemes(QStringView text);
// The first `count` grapheme clusters (all of them when there are fewer).
QString graphemePrefix(const QString &text, qsizetype count);
// The first and the last grapheme cluster; empty for an empty text.
QStringView firstGrapheme(QStringView text);
QStringView lastGrapheme(QStringView text);

// Unicode properties of one code point.
bool isUpper(char32_t c);      // Uppercase property
bool isLower(char32_t c);      // Lowercase property
bool isLetter(char32_t c);     // general category L*
bool isAlphabetic(char32_t c); // Alphabetic property: letters, letter numbers such as U+2160, and some marks
bool isMark(char32_t c);       // general category M* (combining marks)
bool isNumber(char32_t c);     // general category N*
bool isNumeric(char32_t c);    // has a numeric value: digits, fractions, numeral signs, Han numerals
bool isWhiteSpace(char32_t c); // White_Space property (includes U+00A0, line breaks)
bool isPunctuation(char32_t c);// general category P*

// The code points of a string, surrogate pairs joined.
QList<char32_t> codePoints(QStringView text);

// Trims spaces and tabs only; line breaks and other white space stay.
QString trimBlanks(QStringView text);
// Trims space separators (category Zs, such as U+00A0 and U+2003) and tabs; line breaks stay.
QString trimSpaces(QStringView text);
// Splits at runs of Unicode White_Space, dropping empty pieces.
QStringList splitWhiteSpace(QStringView text);
// How many pieces splitWhiteSpace gives, without making them.
qsizetype countWhiteSpacePieces(QStringView text);

// Case mapping independent of the user's locale (ICU root locale).
QString lower(QStringView text);
QString upper(QStringView text);

// Normal forms and equality by canonical equivalence.
QString nfc(QStringView text);
QString nfd(QStringView text);
QString nfkc(QStringView text);
bool canonicallyEqual(QStringView a, QStringView b);

} // namespace Text
