#pragma once
// Numbers written and read the same way whatever the user's locale.

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>

namespace Numbers {

// printf-style formatting in the C locale: format("%.3f", 1.5) is "1.500" everywhere.
QString format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
QByteArray formatBytes(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Whole-text parses in the C locale ("1.5"; no leading or trailing blanks, no "1,5").
std::optional<double> parseDouble(QStringView text);
std::optional<long long> parseInteger(QStringView text);

} // namespace Numbers
