#include <Foundation/Numbers.h>

#include <charconv>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <locale.h>

namespace Numbers {
namespace {

locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

// Formats with the C locale in force on this thread only, so other threads are not disturbed.
QByteArray vformat(const char *fmt, va_list args)
{
    const locale_t previous = uselocale(cLocale());
    va_list copy;
    va_copy(copy, args);
    char small[128];
    const int needed = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    QByteArray out;
    if (needed >= 0 && size_t(needed) < sizeof small) {
        out = QByteArray(small, needed);
    } else if (needed >= 0) {
        out.resize(needed);
        std::vsnprintf(out.data(), size_t(needed) + 1, fmt, args);
    }
    uselocale(previous);
    return out;
}

} // namespace

QByteArray formatBytes(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    QByteArray out = vformat(fmt, args);
    va_end(args);
    return out;
}

QString format(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    QByteArray out = vformat(fmt, args);
    va_end(args);
    return QString::fromUtf8(out);
}

namespace {

// Whole-text parse with from_chars: one optional leading '+', nothing before or after.
template <typename T>
std::optional<T> parseWhole(QStringView text)
{
    const QByteArray bytes = text.toLatin1();
    if (bytes.isEmpty() || text.size() != bytes.size())
        return std::nullopt;
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    if (*begin == '+' && ++begin != end && *begin == '-')
        return std::nullopt; // "+-5" has two signs
    T value{};
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<double> parseDouble(QStringView text)
{
    return parseWhole<double>(text);
}

std::optional<long long> parseInteger(QStringView text)
{
    return parseWhole<long long>(text);
}

} // namespace Numbers
