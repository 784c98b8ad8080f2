#pragma once
// Reading number tokens the same way in every locale.

#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

namespace PDFBytes::NumberTokens {

// Digits with at most one leading sign, fitting a signed 64-bit integer.
std::optional<qint64> wholeInteger(QByteArrayView token);
// The whole token consumed by the C-locale conversion (decimal, hexadecimal, exponents, inf, nan).
std::optional<double> real(QByteArrayView token);

} // namespace PDFBytes::NumberTokens
