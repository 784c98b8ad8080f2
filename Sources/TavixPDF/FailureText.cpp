#include "FailureText.h"

#include "PDFBytesFailure.h"

namespace FailureText {

namespace {

// A text value as a string literal: quotes and backslashes escaped, line ends spelled out.
QString quoted(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QStringLiteral("\\\""); break;
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        default: out += c;
        }
    }
    return out + QLatin1Char('"');
}

QString withValue(const char *name, const QString &value)
{
    return QLatin1String(name) + QLatin1Char('(') + value + QLatin1Char(')');
}

} // namespace

QString of(const PDFBytes::Failure &failure)
{
    using Kind = PDFBytes::Failure::Kind;
    switch (failure.kind) {
    case Kind::BadObject: return withValue("badObject", QString::number(failure.number));
    case Kind::BadSyntax: return withValue("badSyntax", QString::number(failure.number));
    case Kind::Missing: return withValue("missing", quoted(failure.key));
    case Kind::NoStartXref: return QStringLiteral("noStartXref");
    case Kind::NotClassicXref: return QStringLiteral("notClassicXref");
    case Kind::Encrypted: return QStringLiteral("encrypted");
    case Kind::HasEarlierUpdate: return QStringLiteral("hasEarlierUpdate");
    }
    return {};
}

} // namespace FailureText
