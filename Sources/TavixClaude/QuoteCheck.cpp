#include <TavixClaude/QuoteCheck.h>

#include <Foundation/Text.h>

#include <algorithm>
#include <limits>

namespace QuoteCheck {
namespace {

// The scalar a page or quote character is compared as; 0 drops it.
char32_t mapped(char32_t c)
{
    switch (c) {
    case U'\u0060': case U'\u2018': case U'\u2019': case U'\u201A': case U'\u2032':
        return U'\'';
    case U'\u00AB': case U'\u00BB': case U'\u201C': case U'\u201D': case U'\u201E':
        return U'"';
    case U'\u00AD': case U'\u200B': case U'\u200C': case U'\u200D': case U'\uFEFF':
        return 0;
    case U'\u2212':
        return U'-';
    default:
        if (c >= U'\u2010' && c <= U'\u2015')
            return U'-';
        return Text::isWhiteSpace(c) ? 0 : c;
    }
}

qsizetype lettersAndDigits(QStringView text)
{
    const QList<uint> scalars = text.toUcs4();
    return std::count_if(scalars.begin(), scalars.end(),
                         [](char32_t c) { return Text::isAlphabetic(c) || Text::isNumeric(c); });
}

// Whether q starts on `page` and runs over the break onto `next`. It must start on the page: the
// joined text also holds every quote that lies wholly on the next page.
bool runsOver(const QString &q, const QString &alone, const QString &page, const QString &next)
{
    const QString joined = normalise(page + u'\n' + next);
    // The joined text begins with the page's own, less a line-end hyphen that the join removed.
    const qsizetype boundary = joined.startsWith(alone) ? alone.size() : alone.size() - 1;
    const qsizetype at = joined.indexOf(q);
    return at >= 0 && at < boundary;
}

} // namespace

QString normalise(QStringView text)
{
    QList<char32_t> scalars;
    for (char32_t c : Text::lower(Text::nfkc(text)).toUcs4())
        if (const char32_t m = mapped(c))
            scalars.append(m);

    // Neighbours are read before any hyphen goes, so both of "a--b" stay.
    std::u32string kept;
    kept.reserve(size_t(scalars.size()));
    for (qsizetype i = 0; i < scalars.size(); ++i) {
        const bool joins = scalars[i] == U'-' && i > 0 && i + 1 < scalars.size()
            && Text::isAlphabetic(scalars[i - 1]) && Text::isAlphabetic(scalars[i + 1]);
        if (!joins)
            kept.push_back(scalars[i]);
    }
    return QString::fromStdU32String(kept);
}

Result check(QStringView quote, qint64 page, const QList<PageText> &pages)
{
    using Kind = CitedSentence::Check::Kind;
    const auto cited = std::find_if(pages.begin(), pages.end(), [&](const PageText &p) { return p.number == page; });
    if (cited == pages.end())
        return {std::nullopt, {Kind::uncited}};

    const QString q = normalise(quote);
    if (lettersAndDigits(q) < minimumLength)
        return {page, {Kind::quoteTooShort}};
    const QString alone = normalise(cited->text);
    if (alone.contains(q))
        return {page, {Kind::verified}};
    // A quote running over a page break counts for the page where it starts.
    const auto next = cited + 1;
    if (next != pages.end() && page < std::numeric_limits<qint64>::max() && next->number == page + 1
        && runsOver(q, alone, cited->text, next->text))
        return {page, {Kind::verified}};

    std::optional<qint64> foundOn;
    int found = 0;
    for (const PageText &other : pages)
        if (other.number != page && normalise(other.text).contains(q)) {
            foundOn = other.number;
            ++found;
        }
    if (found == 1)
        return {foundOn, CitedSentence::Check::movedFrom(page)};
    return {page, {Kind::quoteNotFound}};
}

} // namespace QuoteCheck
