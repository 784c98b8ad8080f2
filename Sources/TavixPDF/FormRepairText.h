#pragma once
// Reading PDF text values (names, literal and hexadecimal strings, arrays of them) as text.

#include "PDFBytesValue.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace FormRepair {

// Names, strings and arrays of them (joined with U+001F); none for any other value.
std::optional<QString> text(const std::optional<PDFBytes::Value> &value);
// "#xx" escapes of a stored name decoded, then read as UTF-8.
QString unescape(const QString &name);
// The bytes a literal string token (parentheses included) stands for.
QByteArray literal(const QByteArray &token);
// Text-string bytes: UTF-16BE after FE FF, UTF-8 after EF BB BF, else ISO 8859-1.
QString decode(const QByteArray &bytes);

} // namespace FormRepair
