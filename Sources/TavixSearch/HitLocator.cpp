#include <TavixSearch/HitLocator.h>

#include <Foundation/Regex.h>

#include <QStringList>
#include <unicode/uchar.h>

namespace HitLocator {
namespace {

const QString breakPiece = QStringLiteral(R"((?:[-\u2010\u00AD]\h*\R\s*|\u00AD)?)");
const QString gapPiece = QStringLiteral(R"(\s+)");
const QString tailStart = QStringLiteral(R"((?<![\p{L}\p{N}]))");
const QString tailEnd = QStringLiteral(R"((?=\s*\z))");

bool isDiacritic(char32_t c)
{
    return (U_GET_GC_MASK(UChar32(c)) & U_GC_MN_MASK) && u_hasBinaryProperty(UChar32(c), UCHAR_DIACRITIC);
}

// NFKC with diacritics removed: both sides of a match are folded this way.
QString fold(QStringView text)
{
    const QString decomposed = Text::nfd(Text::nfkc(text));
    QString kept;
    kept.reserve(decomposed.size());
    for (char32_t c : Text::codePoints(decomposed)) {
        if (!isDiacritic(c))
            kept += QString::fromUcs4(&c, 1);
    }
    return Text::nfc(kept);
}

// Letters, marks and numbers stand for themselves; every other code point is written as \x{…},
// so nothing of the text can act as a pattern symbol.
QString escaped(QStringView text)
{
    QString out;
    for (char32_t c : Text::codePoints(text)) {
        if (U_GET_GC_MASK(UChar32(c)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK))
            out += QString::fromUcs4(&c, 1);
        else
            out += QStringLiteral("\\x{%1}").arg(uint(c), 0, 16);
    }
    return out;
}

// Each character is folded before it is escaped: a full-width parenthesis folds to "(" and must
// still match only itself.
QString wordPattern(const QString &word)
{
    QStringList pieces;
    for (const Text::Range &range : Text::graphemes(word))
        pieces.append(escaped(fold(QStringView(word).sliced(range.start, range.length))));
    return pieces.join(breakPiece);
}

QString wordsPattern(const QStringList &words)
{
    QStringList patterns;
    for (const QString &word : words)
        patterns.append(wordPattern(word));
    return patterns.join(gapPiece);
}

} // namespace

std::optional<Text::Range> first(const QString &pattern, const QString &text)
{
    const QString folded = fold(pattern);
    if (!Regex::isValid(folded, Regex::CaseInsensitive))
        return std::nullopt;
    const Regex regex(folded, Regex::CaseInsensitive);

    const QString foldedText = fold(text);
    if (foldedText == text) {
        const std::optional<Regex::Match> match = regex.firstMatch(text);
        if (!match)
            return std::nullopt;
        return match->range();
    }

    // Fold character by character, remembering where each folded unit came from.
    QString copy;
    QList<qsizetype> starts, ends;
    copy.reserve(text.size());
    for (const Text::Range &range : Text::graphemes(text)) {
        const QString piece = fold(QStringView(text).sliced(range.start, range.length));
        copy += piece;
        for (qsizetype i = 0; i < piece.size(); ++i) {
            starts.append(range.start);
            ends.append(range.end());
        }
    }
    const std::optional<Regex::Match> match = regex.firstMatch(copy);
    if (!match || match->range().length == 0)
        return std::nullopt;
    const qsizetype start = starts[match->range().start];
    const qsizetype end = ends[match->range().end() - 1];
    return Text::Range{start, end - start};
}

std::optional<Text::Range> literal(const QString &text, const QString &pageText)
{
    QString pattern;
    for (const Text::Range &range : Text::graphemes(text))
        pattern += escaped(fold(QStringView(text).sliced(range.start, range.length)));
    return pattern.isEmpty() ? std::nullopt : first(pattern, pageText);
}

std::optional<Text::Range> phrase(const QString &phrase, const QString &pageText)
{
    const QStringList words = Text::splitWhiteSpace(phrase);
    if (words.isEmpty())
        return std::nullopt;
    return first(wordsPattern(words), pageText);
}

std::optional<Text::Range> tail(const QString &phrase, const QString &pageText)
{
    const QStringList words = Text::splitWhiteSpace(phrase);
    for (qsizetype k = words.size() - 1; k >= 1; --k) {
        if (auto range = first(tailStart + wordsPattern(words.first(k)) + tailEnd, pageText))
            return range;
    }
    return std::nullopt;
}

} // namespace HitLocator
