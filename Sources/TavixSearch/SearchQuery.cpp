#include <TavixSearch/SearchQuery.h>

#include <TavixSearch/SearchText.h>

#include <Foundation/Text.h>

#include <QStringList>
#include <unicode/uchar.h>

namespace SearchQuery {
namespace {

bool isQuotationMark(QStringView c) { return c == u"\"" || c == u"\u201C" || c == u"\u201D"; }

bool isSeparator(QStringView c)
{
    const QList<char32_t> scalars = Text::codePoints(c);
    return !scalars.isEmpty() && Text::isWhiteSpace(scalars.first());
}

QString quoted(const QString &text)
{
    QString inner = text;
    inner.replace(u'"', QStringLiteral("\"\""));
    // FTS5 ends a string at U+0000; the tokenizer separates words there anyway.
    inner.replace(QChar(0), u' ');
    return u'"' + inner + u'"';
}

} // namespace

bool hasWordCharacter(QStringView text)
{
    for (char32_t c : Text::codePoints(text)) {
        if (U_GET_GC_MASK(UChar32(c)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK))
            return true;
    }
    return false;
}

QList<Term> terms(QStringView field)
{
    QList<Term> result;
    QString current;
    bool inQuotes = false;
    bool exclude = false;
    auto finish = [&](bool phrase) {
        const QString text = SearchText::normalise(current);
        if (hasWordCharacter(text))
            result.append({text, phrase, exclude});
        current.clear();
    };
    for (const Text::Range &range : Text::graphemes(field)) {
        const QStringView c = field.sliced(range.start, range.length);
        if (isQuotationMark(c)) {
            if (inQuotes) {
                finish(true);
                inQuotes = false;
                exclude = false;
            } else if (current.isEmpty()) {
                inQuotes = true; // a pending minus excludes the whole phrase
            } else {
                finish(false);
                exclude = false;
                inQuotes = true;
            }
        } else if (inQuotes) {
            current += c;
        } else if (isSeparator(c)) {
            if (!current.isEmpty()) {
                finish(false);
                exclude = false;
            }
        } else if (c == u"-" && current.isEmpty()) {
            exclude = true;
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        finish(inQuotes);
    return result;
}

std::optional<QString> fts(QStringView field)
{
    const QList<Term> all = terms(field);
    qsizetype lastWord = -1;
    bool anyPositive = false;
    for (qsizetype i = 0; i < all.size(); ++i) {
        anyPositive = anyPositive || !all[i].exclude;
        if (!all[i].exclude && !all[i].phrase)
            lastWord = i;
    }
    if (!anyPositive)
        return std::nullopt;

    QStringList positive;
    QString excluded;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const Term &term = all[i];
        const QString q = quoted(term.text);
        if (term.exclude)
            excluded += QStringLiteral(" NOT ") + q;
        else if (term.phrase)
            positive.append(q);
        else if (i == lastWord || Text::graphemeCount(term.text) > 2)
            positive.append(q + QStringLiteral(" *"));
        else
            positive.append(q);
    }
    return positive.join(u" AND ") + excluded;
}

} // namespace SearchQuery
