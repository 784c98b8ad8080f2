/*
 * Two strict converters for number tokens, one for integers and one for reals. Each accepts a
 * token only if all of it is used, and neither depends on the locale of the process.
 */
#include "NumberTokens.h"

#include <QByteArray>

#include <cctype>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace PDFBytes::NumberTokens {

std::optional<qint64> wholeInteger(QByteArrayView token)
{
    const char *p = token.data();
    const char *end = p + token.size();
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (p == end)
        return std::nullopt;
    // Checking the digits first rejects a second sign, as in "+-5", which the conversion below
    // would accept once the plus is skipped.
    for (const char *q = p; q != end; ++q)
        if (*q < '0' || *q > '9')
            return std::nullopt;
    qint64 result = 0;
    // from_chars takes a minus but no plus, so only the minus is handed back to it. Converting
    // with the sign also lets the lowest 64-bit value through; overflow gives none.
    const auto [ptr, ec] = std::from_chars(negative ? p - 1 : p, end, result);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return result;
}

// Created on first use and kept for the life of the process.
static locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

std::optional<double> real(QByteArrayView token)
{
    // strtod would skip leading white space; a token that starts with any is not a number.
    if (token.isEmpty() || std::isspace(static_cast<unsigned char>(token.front())))
        return std::nullopt;
    const QByteArray text = token.toByteArray(); // NUL-terminated
    char *end = nullptr;
    const double value = strtod_l(text.constData(), &end, cLocale());
    // Stopping early means trailing characters: "1.5x" gives none.
    if (end != text.constData() + text.size())
        return std::nullopt;
    return value;
}

} // namespace PDFBytes::NumberTokens
