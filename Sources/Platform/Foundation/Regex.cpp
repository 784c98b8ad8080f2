#include <Foundation/Regex.h>

#include <QDebug>

#include <unicode/regex.h>

namespace {

icu::UnicodeString toIcu(const QString &text)
{
    // A read-only alias: the subject outlives every matcher made over it.
    return icu::UnicodeString(false, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

uint32_t icuFlags(unsigned options)
{
    uint32_t flags = 0;
    if (options & Regex::CaseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
    if (options & Regex::Multiline) flags |= UREGEX_MULTILINE;
    if (options & Regex::DotAll) flags |= UREGEX_DOTALL;
    if (options & Regex::Comments) flags |= UREGEX_COMMENTS;
    return flags;
}

std::unique_ptr<icu::RegexPattern> compile(const QString &pattern, unsigned options, UErrorCode &status)
{
    UParseError parseError;
    return std::unique_ptr<icu::RegexPattern>(
        icu::RegexPattern::compile(toIcu(pattern), icuFlags(options), parseError, status));
}

Regex::Match matchOf(const icu::RegexMatcher &matcher, UErrorCode &status)
{
    Regex::Match match;
    const int32_t count = matcher.groupCount();
    for (int32_t g = 0; g <= count; ++g) {
        const int32_t start = matcher.start(g, status);
        const int32_t end = matcher.end(g, status);
        match.groups.append(start < 0 ? Text::Range{-1, 0} : Text::Range{start, end - start});
    }
    return match;
}

} // namespace

struct Regex::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
};

QString Regex::Match::captured(const QString &subject, int group) const
{
    const Text::Range r = groups.value(group, {-1, 0});
    return r.start < 0 ? QString() : subject.mid(r.start, r.length);
}

Regex::Regex(const QString &pattern, unsigned options) : m_pattern(pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    m_compiled = std::make_unique<Compiled>(Compiled{compile(pattern, options, status)});
    if (U_FAILURE(status) || !m_compiled->pattern)
        qFatal("invalid regular expression %s: %s", qPrintable(pattern), u_errorName(status));
}

Regex::~Regex() = default;
Regex::Regex(Regex &&) noexcept = default;
Regex &Regex::operator=(Regex &&) noexcept = default;

bool Regex::isValid(const QString &pattern, unsigned options)
{
    UErrorCode status = U_ZERO_ERROR;
    auto compiled = compile(pattern, options, status);
    return U_SUCCESS(status) && compiled;
}

std::optional<Regex::Match> Regex::firstMatch(const QString &subject, qsizetype from) const
{
    if (from < 0 || from > subject.size())
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = toIcu(subject);
    std::unique_ptr<icu::RegexMatcher> matcher(m_compiled->pattern->matcher(text, status));
    if (U_FAILURE(status) || !matcher->find(int64_t(from), status) || U_FAILURE(status))
        return std::nullopt;
    return matchOf(*matcher, status);
}

QList<Regex::Match> Regex::allMatches(const QString &subject) const
{
    QList<Match> matches;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = toIcu(subject);
    std::unique_ptr<icu::RegexMatcher> matcher(m_compiled->pattern->matcher(text, status));
    while (U_SUCCESS(status) && matcher->find())
        matches.append(matchOf(*matcher, status));
    return matches;
}

bool Regex::contains(const QString &subject) const
{
    return firstMatch(subject).has_value();
}

bool Regex::matches(const QString &subject) const
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = toIcu(subject);
    std::unique_ptr<icu::RegexMatcher> matcher(m_compiled->pattern->matcher(text, status));
    return U_SUCCESS(status) && matcher->matches(status) && U_SUCCESS(status);
}

QString Regex::replaceAll(const QString &subject, const QString &replacement) const
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = toIcu(subject);
    std::unique_ptr<icu::RegexMatcher> matcher(m_compiled->pattern->matcher(text, status));
    if (U_FAILURE(status))
        return subject;
    icu::UnicodeString out = matcher->replaceAll(toIcu(replacement), status);
    if (U_FAILURE(status))
        return subject;
    return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
}
